// Index databases on real SQLite files, built and updated from the sample feed server's feeds.
#include "IndexFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "support/SmallFileSystem.h"

namespace indextest {
namespace {

namespace fs = std::filesystem;

constexpr int kSite = 0;
constexpr const char* kIndexPath = "/site/0/index.gz";

// Every stored row is the feed's entry at the same place, column by column.
void expectStoredAsFeed(const std::vector<Row>& rows, const json& feed) {
    ASSERT_EQ(rows.size(), feed.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const json& entry = feed[i];
        SCOPED_TRACE(entry.dump());
        EXPECT_EQ(rows[i].name, entry["name"].get<std::string>());
        EXPECT_EQ(rows[i].author, entry["author"].get<std::string>());
        EXPECT_EQ(rows[i].cover, entry["cover"].get<std::string>());
        EXPECT_EQ(rows[i].latest, entry["latest"].get<std::string>());
        EXPECT_EQ(rows[i].mJLink, entry["mJLink"].get<std::string>());
        EXPECT_EQ(rows[i].r, entry["r"].get<std::string>());
        EXPECT_EQ(rows[i].rn, std::stoll(entry["rn"].get<std::string>()));
        EXPECT_EQ(rows[i].isOn, entry["isOn"].get<bool>() ? 1 : 0);
        EXPECT_EQ(rows[i].genres, entry["genres"].get<std::string>());
    }
}

TEST_F(IndexTest, FullBuildStoresEveryFeedEntryWithItsColumnsDateAndVersion) {
    const std::string site = siteName(kSite);
    AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
    settle();

    // The table is made by the specified statement.
    {
        SQLite::Database db(indexPath(site).string(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "select sql from sqlite_master where type = 'table' and name = 'mangas'");
        ASSERT_TRUE(q.executeStep());
        // The engine keeps the statement's text, with its leading keywords upper-cased.
        const std::string made = IndexStore::kCreateMangasTableSql;
        EXPECT_EQ(q.getColumn(0).getString(),
                  "CREATE TABLE" + made.substr(std::string("create table").size()));
    }

    const json feed = indexFeed(kSite);
    expectStoredAsFeed(readRows(site), feed);

    // The feed's bytes are cached as served; the date and the configured version are stored.
    auto cached = platform::readFile(*ComicFileManager::getjsonSavedPath(catalogue().indexLink(kSite)));
    ASSERT_TRUE(cached);
    EXPECT_EQ(json::parse(*platform::inflate(*cached)), feed);
    EXPECT_TRUE(StaticParameters::getIndexUpdateDateByWebsite(site));
    EXPECT_EQ(platform::Preferences::standard().stringForKey(site + "_v"),
              catalogue().websites()[kSite].version);

    // Information while it builds, success when done, each for 3 s.
    const auto& bars = platform::ui::Hud::shared().statusBarHistory();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].text, platform::localizedFormat("initDB", site));
    EXPECT_EQ(bars[0].styleName, "info");
    EXPECT_EQ(bars[0].duration, 3);
    EXPECT_EQ(bars[1].text, platform::localizedFormat("createDBDone", site));
    EXPECT_EQ(bars[1].styleName, "success");
}

TEST_F(IndexTest, BuildsQueuedBackToBackNeverDoubleTheRows) {
    // Both callers find the index empty on their own thread before either build has run.
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    platform::Log::Capture log;
    AppDelegate::updateIndexStore(site);
    AppDelegate::updateIndexStore(site);
    AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
    settle();

    std::vector<Row> feedRows;
    for (const auto& entry : indexFeed(kSite))
        feedRows.push_back(Row{entry["name"].get<std::string>()});
    EXPECT_EQ(nameCounts(readRows(site)), nameCounts(feedRows));
    EXPECT_EQ(server().requestsMatching("/site/0/index.gz").size(), 1u);
    EXPECT_TRUE(log.contains("index already holds rows"));
}

struct BadFeedCase {
    const char* label;
    feedserver::Fault fault;
};

TEST_F(IndexTest, AFullIndexFeedThatIsNoFeedChangesNothingAndKeepsTheCache) {
    const std::vector<BadFeedCase> cases = {
        {"server error", {.status = 500}},
        {"error page served as 200", {.wrongContent = true}},
        {"cut transfer", {.truncateTo = 64}},
    };
    const std::string site = siteName(kSite);
    const auto cachePath = *ComicFileManager::getjsonSavedPath(catalogue().indexLink(kSite));
    const std::string goodBytes = platform::gzipCompress(*catalogue().indexDocument(kSite));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform::writeFileAtomically(cachePath, goodBytes));
        server().setFault("/site/0/index.gz", c.fault);
        platform::ui::Hud::shared().reset();

        AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
        settle();

        EXPECT_TRUE(readRows(site).empty());
        EXPECT_EQ(platform::readFile(cachePath), goodBytes);
        EXPECT_FALSE(StaticParameters::getIndexUpdateDateByWebsite(site));
        EXPECT_FALSE(platform::Preferences::standard().objectForKey(site + "_v"));
        // The user is told the index could not be built, not that it is ready.
        ASSERT_EQ(platform::ui::Hud::shared().statusBarHistory().size(), 2u);
        EXPECT_EQ(platform::ui::Hud::shared().statusBarHistory()[1].text,
                  platform::localizedFormat("createDBFailed", site));
        EXPECT_EQ(platform::ui::Hud::shared().statusBarHistory()[1].styleName, "error");
        server().clearFaults();
    }
}

struct FeedFormCase {
    const char* label;
    std::string text;
};

TEST_F(IndexTest, FeedsInFormsTheDocumentParserTakesAreStoredAsItReadsThem) {
    const std::string site = siteName(kSite);
    const std::string text = *catalogue().indexDocument(kSite);
    const std::vector<FeedFormCase> cases = {
        {"byte-order mark", "\xEF\xBB\xBF" + text},
        {"an integer beyond 64 bits", "[{\"big\":123456789012345678901234567890," + text.substr(2)},
        {"NULs closing the text", text + std::string(2, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AppDelegate::removeIndexStoreFile(site);
        platform::Preferences::standard().removeObjectForKey(site + "_v");
        const std::string bytes = platform::gzipCompress(c.text);
        serveInstead(kIndexPath, bytes);

        AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
        settle();

        expectStoredAsFeed(readRows(site), indexFeed(kSite));
        EXPECT_EQ(platform::readFile(*ComicFileManager::getjsonSavedPath(catalogue().indexLink(kSite))),
                  bytes);
        EXPECT_EQ(platform::Preferences::standard().stringForKey(site + "_v"),
                  catalogue().websites()[kSite].version);
    }
}

// Feeds of more rows than a feed may hold, in forms that once took them past the streamed reader to the
// whole-document parser, which had no bound on rows: a byte-order mark, an integer beyond 64 bits, text
// after a NUL; and nesting past every JSON reader's bound. The full build of a fresh home and the update
// of the website in use each refuse them with a log line and store nothing.
struct HostileFormCase {
    const char* label;
    std::string text;
    // The refusal's line: one of these (whichever fault the reader meets first).
    std::vector<std::string> logged;
};

bool loggedOneOf(const platform::Log::Capture& log, const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return log.contains(line); });
}

std::vector<HostileFormCase> hostileFormsOverTheRowBound() {
    std::string rows;
    // The smallest comics: an element that is none is no row, and rows are what the bound counts.
    const std::string comic = R"({"name":"n","mJLink":"m"})";
    rows.reserve((comic.size() + 1) * (IndexStore::kMaxFeedRows + 1));
    for (uint64_t i = 0; i < IndexStore::kMaxFeedRows; ++i)
        rows += comic + ",";
    rows += comic; // one past the bound
    const std::string bound =
        "index feed refused: more than " + std::to_string(IndexStore::kMaxFeedRows) + " rows";
    return {
        {"byte-order mark", "\xEF\xBB\xBF[" + rows + "]", {bound}},
        {"an integer beyond 64 bits", "[{\"n\":123456789012345678901234567890}," + rows + "]", {bound}},
        {"text after a NUL",
         "[" + rows + "]" + std::string(1, '\0') + "tail",
         {bound, "indexs json initWithData error is= text after a NUL"}},
        {"nesting past 1024 levels",
         "[{\"deep\":" + std::string(1100, '[') + std::string(1100, ']') + "}," + rows + "]",
         {"indexs json initWithData error is= the document nests deeper than 512 levels"}},
    };
}

TEST_F(IndexTest, FeedsPastTheRowBoundAreRefusedInEveryFormByTheBuildAndTheUpdate) {
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    const auto& bars = platform::ui::Hud::shared().statusBarHistory();
    const std::vector<Row> seeded = {Row{"Seeded", "someone", std::nullopt, "Ch.1"}};
    for (const auto& c : hostileFormsOverTheRowBound()) {
        SCOPED_TRACE(c.label);
        const std::string bytes = platform::gzipCompress(c.text);
        {
            SCOPED_TRACE("full build");
            AppDelegate::removeIndexStoreFile(site);
            platform::ui::Hud::shared().reset();
            serveInstead(kIndexPath, bytes);
            const auto dateBefore = StaticParameters::getIndexUpdateDateByWebsite(site);
            platform::Log::Capture log;
            AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
            settle();
            EXPECT_TRUE(readRows(site).empty());
            EXPECT_TRUE(loggedOneOf(log, c.logged));
            EXPECT_EQ(StaticParameters::getIndexUpdateDateByWebsite(site), dateBefore);
            ASSERT_EQ(bars.size(), 2u);
            EXPECT_EQ(bars[1].text, platform::localizedFormat("createDBFailed", site));
        }
        {
            SCOPED_TRACE("update");
            platform::Log::Capture log;
            const auto dateBefore = updateSeededIndexWith(seeded, bytes);
            EXPECT_EQ(nameCounts(readRows(site)), nameCounts(seeded));
            EXPECT_TRUE(loggedOneOf(log, c.logged));
            EXPECT_EQ(StaticParameters::getIndexUpdateDateByWebsite(site), dateBefore);
            EXPECT_TRUE(bars.empty()) << "a refused update is told in the log only: " << bars.front().text;
        }
    }
}

// Feeds whose elements are not all comics, and an empty answer. A comic is an object with a name and a
// link; the full build and the update of the website in use take the comics and skip the rest with a line;
// a feed with no comic among its elements, or an empty body, fails both with one line: nothing stored, no
// date moved on.
struct StrayFeedCase {
    const char* label;
    // Served gzipped; nothing: an empty body with status 200.
    std::optional<std::string> text;
    // The names the feed gives the index; nothing: the feed is no feed.
    std::optional<std::vector<std::string>> names;
    std::string logged;
};

TEST_F(IndexTest, FeedsWithElementsThatAreNotComicsOrNoBodyAreBuiltAndUpdatedAlike) {
    const std::string noComic =
        "index feed refused: none of its elements is an object with a comic's name and link";
    const std::vector<StrayFeedCase> cases = {
        {"nothing but strays", R"([1, "two", null, [3]])", std::nullopt, noComic},
        {"objects with none of a comic's fields", R"([{}, {"unknown": 1}, {}])", std::nullopt, noComic},
        {"objects without a name or a link", R"([{"name": "No link"}, {"mJLink": "no-name"}])", std::nullopt,
         noComic},
        {"strays among comics",
         R"([1, {"name": "Fresh", "mJLink": "link-fresh", "latest": "Ch.2"}, "two", null, [3], {},)"
         R"( {"unknown": 1}, {"name": "No link", "latest": "Ch.3"}, {"mJLink": "no-name"}])",
         std::vector<std::string>{"Fresh"},
         "index feed: elements skipped, not an object with a comic's name and link: 8"},
        {"an empty body", std::nullopt, std::nullopt, "not usable: empty body"},
    };
    // The case's line, once: one refusal, one line.
    auto expectLoggedOnce = [](const platform::Log::Capture& log, const std::string& line) {
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("not an index feed") != std::string::npos;
        })) << ::testing::PrintToString(lines);
    };
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    const auto& bars = platform::ui::Hud::shared().statusBarHistory();
    const std::vector<Row> seeded = {Row{"Seeded", "someone", std::nullopt, "Ch.1"}};
    // A feed the index took moves the website's update date on; any other leaves it.
    auto expectDateMoved = [&](bool moved, const std::optional<platform::Date>& before) {
        const auto now = StaticParameters::getIndexUpdateDateByWebsite(site);
        ASSERT_TRUE(now && before);
        if (moved)
            EXPECT_GT(*now, *before);
        else
            EXPECT_EQ(*now, *before);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = c.text ? platform::gzipCompress(*c.text) : std::string();
        {
            SCOPED_TRACE("full build");
            AppDelegate::removeIndexStoreFile(site);
            setLastIndexUpdateDaysAgo(100);
            const auto dateBefore = StaticParameters::getIndexUpdateDateByWebsite(site);
            platform::ui::Hud::shared().reset();
            serveInstead(kIndexPath, bytes);
            platform::Log::Capture log;
            AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
            settle();
            std::vector<Row> expected;
            for (const auto& name : c.names.value_or(std::vector<std::string>{}))
                expected.push_back(Row{name});
            EXPECT_EQ(nameCounts(readRows(site)), nameCounts(expected));
            expectLoggedOnce(log, c.logged);
            expectDateMoved(c.names.has_value(), dateBefore);
            ASSERT_EQ(bars.size(), 2u);
            EXPECT_EQ(bars[1].text,
                      platform::localizedFormat(c.names ? "createDBDone" : "createDBFailed", site));
        }
        {
            SCOPED_TRACE("update");
            platform::Log::Capture log;
            const auto dateBefore = updateSeededIndexWith(seeded, bytes);
            std::vector<Row> expected = seeded;
            for (const auto& name : c.names.value_or(std::vector<std::string>{}))
                expected.push_back(Row{name});
            EXPECT_EQ(nameCounts(readRows(site)), nameCounts(expected));
            for (const auto& row : readRows(site))
                EXPECT_TRUE(row.name) << "a row with every column empty";
            expectLoggedOnce(log, c.logged);
            expectDateMoved(c.names.has_value(), dateBefore);
            EXPECT_TRUE(bars.empty()) << "an update is told in the log only: " << bars.front().text;
        }
    }
}

struct UnreadableFeedCase {
    const char* label;
    std::string bytes;
    // How the reader's line begins.
    std::string logged;
    size_t inflateCap = platform::inflateOutputCap();
};

TEST_F(IndexTest, AFeedFoundUnreadableAfterManyRowsStoresNothingAndSaysWhy) {
    const std::string site = siteName(kSite);
    const std::string link = catalogue().indexLink(kSite);
    const std::string text = *catalogue().indexDocument(kSite);
    const std::string good = platform::gzipCompress(text);
    std::string lateFault = text;
    lateFault.insert(lateFault.size() - 1, ",tru");
    const std::string notJson = "indexs json initWithData error is= ";
    const std::string notInflated =
        "index feed refused: the bytes are no complete gzip stream within the inflate cap";
    const std::vector<UnreadableFeedCase> cases = {
        {"a bad literal after every row", platform::gzipCompress(lateFault),
         notJson + "[json.exception.parse_error"},
        {"the rows inside an object", platform::gzipCompress("{\"rows\":" + text + "}"),
         notJson + "the document is not a JSON array"},
        {"text after a NUL", platform::gzipCompress(text + std::string(1, '\0') + "tail"),
         notJson + "text after a NUL"},
        {"the gzip trailer cut off", good.substr(0, good.size() - 4), notInflated},
        {"bytes after the gzip stream", good + "junk", notInflated},
        {"inflating past the cap", good, notInflated, text.size() - 1},
    };
    const auto cachePath = *ComicFileManager::getjsonSavedPath(link);
    const std::string cached = platform::gzipCompress("[]");
    const size_t cap = platform::inflateOutputCap();
    // The index folder is made (and logged) before any build is listened to.
    ASSERT_TRUE(AppDelegate::initDB(site));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform::writeFileAtomically(cachePath, cached));
        serveInstead(kIndexPath, c.bytes);
        platform::setInflateOutputCap(c.inflateCap);

        platform::Log::Capture log;
        AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
        settle();
        platform::setInflateOutputCap(cap);

        // One refusal, one line: the reader's, which says why.
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with(c.logged)) << lines[0];
        // Not even the table: the file is as the build found it.
        EXPECT_FALSE(AppDelegate::tableExistInDB(AppDelegate::initDB(site)));
        EXPECT_EQ(platform::readFile(cachePath), cached);
        EXPECT_FALSE(StaticParameters::getIndexUpdateDateByWebsite(site));
        EXPECT_FALSE(platform::Preferences::standard().objectForKey(site + "_v"));
    }
}

TEST_F(IndexTest, RowsTheTableRefusesAreLeftOutAndTheOthersCommitted) {
    const std::string site = siteName(kSite);
    {
        auto db = AppDelegate::initDB(site);
        ASSERT_TRUE(db);
        db->exec(IndexStore::kCreateMangasTableSql);
        db->exec("create trigger refuse before insert on mangas when new.rn % 7 = 3 "
                 "begin select raise(abort, 'refused'); end");
    }
    platform::Log::Capture log;
    AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
    settle();

    std::vector<Row> kept;
    for (const auto& entry : indexFeed(kSite))
        if (std::stoll(entry["rn"].get<std::string>()) % 7 != 3)
            kept.push_back(Row{entry["name"].get<std::string>()});
    ASSERT_LT(kept.size(), indexFeed(kSite).size());
    EXPECT_EQ(nameCounts(readRows(site)), nameCounts(kept));
    EXPECT_TRUE(StaticParameters::getIndexUpdateDateByWebsite(site));
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "create table failed or table existed"), 1);
    EXPECT_FALSE(log.contains("Insert Rows"));
}

TEST_F(IndexTest, AFatalErrorWhileInsertingStoresNothingAndAdvancesNothing) {
    const std::string site = siteName(kSite);
    int64_t indexPage = 0;
    int64_t pageSize = 0;
    {
        auto db = AppDelegate::initDB(site);
        ASSERT_TRUE(db);
        db->exec(IndexStore::kCreateMangasTableSql);
        db->exec("create index byName on mangas (name)");
        indexPage = db->execAndGet("select rootpage from sqlite_master where name = 'byName'").getInt64();
        pageSize = db->execAndGet("pragma page_size").getInt64();
    }
    // The name index's root page made unreadable: the first insert meets it, the table's pages are sound.
    {
        std::fstream file(indexPath(site), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((indexPage - 1) * pageSize);
        file << std::string(static_cast<size_t>(pageSize), '\xff');
    }
    platform::Log::Capture log;
    AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
    settle();

    EXPECT_TRUE(readRows(site).empty());
    EXPECT_FALSE(StaticParameters::getIndexUpdateDateByWebsite(site));
    EXPECT_FALSE(platform::Preferences::standard().objectForKey(site + "_v"));
    // The feed itself was sound, so it is cached as served.
    auto cached = platform::readFile(*ComicFileManager::getjsonSavedPath(catalogue().indexLink(kSite)));
    ASSERT_TRUE(cached);
    EXPECT_EQ(json::parse(*platform::inflate(*cached)), indexFeed(kSite));
    const auto lines = log.lines();
    const auto table = std::find(lines.begin(), lines.end(), "create table failed or table existed");
    const auto insert = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Insert Rows NSException SQLite::Exception: ");
    });
    ASSERT_NE(table, lines.end());
    ASSERT_NE(insert, lines.end());
    EXPECT_LT(table, insert);
}

// An index holding stale copies of comics the update feed names (one of them twice), one comic the
// feed does not name, and missing some comics the feed adds.
std::vector<Row> staleIndexFor(const json& feed) {
    std::vector<Row> rows;
    for (size_t i = 0; i < feed.size(); i += 2) {
        Row stale{feed[i]["name"].get<std::string>(), "old author", std::nullopt, "stale chapter"};
        rows.push_back(stale);
        if (i == 0) rows.push_back(stale);
    }
    rows.push_back(Row{"Keep Me", "someone", std::nullopt, "Ch.1"});
    return rows;
}

void expectUpdated(const std::vector<Row>& rows, const json& feed) {
    std::map<std::string, int> feedCounts;
    for (const auto& entry : feed)
        ++feedCounts[entry["name"].get<std::string>()];
    const auto counts = nameCounts(rows);
    // Every name of the feed has exactly the feed's rows; the other comic stays once.
    for (const auto& [name, count] : feedCounts)
        EXPECT_EQ(counts.count(name) ? counts.at(name) : 0, count) << name;
    EXPECT_EQ(counts.count("Keep Me") ? counts.at("Keep Me") : 0, 1);
    EXPECT_EQ(rows.size(), feed.size() + 1);
    for (const auto& row : rows)
        EXPECT_NE(row.latest, "stale chapter") << row.name.value_or("");
}

// The index folder on a disk with 40 KB left: neither the full build nor an update fits. The build says
// so to the person; the update, which shows nothing when it succeeds either, says so in the log and keeps
// its last date, so the next update covers these days again. Each leaves the index as it was, gives the
// space back at once (no journal, no pages of the failed transaction) and leaves room for the next save.
TEST_F(IndexTest, AFullDiskFailsTheBuildOutLoudAndTheUpdateInTheLogAndGivesTheSpaceBack) {
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    const fs::path folder = indexPath(site).parent_path();
    SmallFileSystem disk(folder, 4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs the privilege to mount";
    constexpr uint64_t kLeft = 40 * 1024;
    const fs::path journal = indexPath(site).string() + "-journal";
    const auto& bars = platform::ui::Hud::shared().statusBarHistory();
    auto expectSpaceBackAndRoomForASave = [&](uint64_t freeBefore) {
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_GE(disk.freeBytes(), freeBefore);
        EXPECT_TRUE(platform::writeFileAtomically(folder / "later-save", std::string(kLeft / 2, 'x')));
        fs::remove(folder / "later-save");
    };

    {
        SCOPED_TRACE("full build");
        ASSERT_TRUE(disk.leaveFree(kLeft));
        const uint64_t freeBefore = disk.freeBytes();
        AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
        settle();
        EXPECT_TRUE(readRows(site).empty());
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(bars[1].text, platform::localizedFormat("createDBFailed", site));
        EXPECT_EQ(bars[1].styleName, "error");
        EXPECT_FALSE(StaticParameters::getIndexUpdateDateByWebsite(site));
        // What the empty file itself takes may be on the disk; nothing more.
        expectSpaceBackAndRoomForASave(freeBefore - fs::file_size(indexPath(site)));
    }
    {
        SCOPED_TRACE("update");
        fs::remove(folder / "filler");
        fs::remove(indexPath(site));
        const auto seeded = staleIndexFor(updateFeed(kSite, 60));
        seedRows(site, seeded);
        setLastIndexUpdateDaysAgo(100);
        const auto dateBefore = StaticParameters::getIndexUpdateDateByWebsite(site);
        ASSERT_TRUE(disk.leaveFree(kLeft));
        const uint64_t freeBefore = disk.freeBytes();
        platform::ui::Hud::shared().reset();
        platform::Log::Capture log;
        AppDelegate::updateIndexStore(site);
        settle();
        EXPECT_EQ(nameCounts(readRows(site)), nameCounts(seeded));
        EXPECT_EQ(StaticParameters::getIndexUpdateDateByWebsite(site), dateBefore);
        EXPECT_TRUE(bars.empty()) << bars.front().text;
        EXPECT_TRUE(loggedOneOf(log, {"Insert Rows NSException", "Delete Rows NSException"}));
        expectSpaceBackAndRoomForASave(freeBefore);
    }
}

// A feed of `rows` comics, each with every column.
std::string largeFeed(int rows, int step) {
    json feed = json::array();
    for (int i = 0; i < rows; ++i)
        feed.push_back({{"name", "Comic " + std::to_string(i * step)},
                        {"author", "Author " + std::to_string(i)},
                        {"cover", "http://127.0.0.1/cover/" + std::to_string(i) + ".jpg"},
                        {"latest", "Ch.2"},
                        {"mJLink", "http://127.0.0.1/detail/" + std::to_string(i * step)},
                        {"r", "4.5"},
                        {"rn", "120"},
                        {"isOn", true},
                        {"genres", "action"}});
    return platform::gzipCompress(feed.dump());
}

// A write that fails while the engine writes its pages (the disk fills when the page cache spills or at the
// commit) leaves its journal and the pages it added behind the connection: until the file is next read,
// the index takes more room than before and the disk stays full. The build and the update give that space
// back as soon as they fail, with room enough left for the next save, at every point the disk may fill.
TEST_F(IndexTest, AWriteThatFailsOnAFullDiskGivesItsJournalAndPagesBackAtOnce) {
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    const fs::path folder = indexPath(site).parent_path();
    SmallFileSystem disk(folder, 16 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs the privilege to mount";
    const fs::path journal = indexPath(site).string() + "-journal";
    // A built index of 12,000 comics (1.2 MB) and feeds that name 20,000.
    const std::string feed = largeFeed(20000, 2);
    serveInstead(kIndexPath, feed);
    serveInstead("/site/0/update/60.gz", feed);
    std::vector<Row> built;
    for (int i = 0; i < 12000; ++i)
        built.push_back(Row{"Comic " + std::to_string(i), "Author", std::string("http://127.0.0.1/cover.jpg"),
                            "Ch.1", "http://127.0.0.1/detail/" + std::to_string(i), "4.5", 120, 1, "action"});
    const auto& bars = platform::ui::Hud::shared().statusBarHistory();
    auto expectSpaceBack = [&](uint64_t freeBefore, uint64_t sizeBefore) {
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(fs::file_size(indexPath(site)), sizeBefore);
        EXPECT_GE(disk.freeBytes(), freeBefore);
        EXPECT_TRUE(platform::writeFileAtomically(folder / "later-save", std::string(20 * 1024, 'x')));
        fs::remove(folder / "later-save");
    };
    for (const uint64_t left : {uint64_t{40} << 10, uint64_t{600} << 10, uint64_t{2400} << 10}) {
        SCOPED_TRACE(left);
        {
            SCOPED_TRACE("full build");
            fs::remove(folder / "filler");
            AppDelegate::removeIndexStoreFile(site);
            ASSERT_TRUE(AppDelegate::initDB(site));
            const uint64_t sizeBefore = fs::file_size(indexPath(site));
            ASSERT_TRUE(disk.leaveFree(left));
            const uint64_t freeBefore = disk.freeBytes();
            platform::ui::Hud::shared().reset();
            AppDelegate::requestIndexsJsonByLan(lanOf(kSite), site);
            settle();
            ASSERT_EQ(bars.size(), 2u);
            EXPECT_EQ(bars[1].text, platform::localizedFormat("createDBFailed", site));
            expectSpaceBack(freeBefore, sizeBefore);
            EXPECT_TRUE(readRows(site).empty());
        }
        {
            SCOPED_TRACE("update");
            fs::remove(folder / "filler");
            AppDelegate::removeIndexStoreFile(site);
            seedRows(site, built);
            ASSERT_TRUE(IndexStore::addTextIndex(site));
            setLastIndexUpdateDaysAgo(100);
            const uint64_t sizeBefore = fs::file_size(indexPath(site));
            ASSERT_TRUE(disk.leaveFree(left));
            const uint64_t freeBefore = disk.freeBytes();
            platform::ui::Hud::shared().reset();
            platform::Log::Capture log;
            AppDelegate::updateIndexStore(site);
            settle();
            EXPECT_TRUE(bars.empty()) << bars.front().text;
            EXPECT_TRUE(loggedOneOf(log, {"Insert Rows NSException", "Delete Rows NSException"}));
            expectSpaceBack(freeBefore, sizeBefore);
            EXPECT_EQ(readRows(site).size(), built.size());
        }
    }
}

TEST_F(IndexTest, UpdateOfTheWebsiteInUseReplacesNamedRowsAddsNewOnesAndAdvancesTheDate) {
    // More names than one delete statement may bind.
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    setLastIndexUpdateDaysAgo(100);
    const json feed = updateFeed(kSite, 60);
    ASSERT_GT(feed.size(), 10u);
    seedRows(site, staleIndexFor(feed));
    const auto before = StaticParameters::getIndexUpdateDateByWebsite(site);
    AppDelegate::setIndexDeleteChunkSize(3);

    AppDelegate::updateIndexStore(site);
    settle();

    ASSERT_EQ(server().requestsMatching("/site/0/update/60.gz").size(), 1u);
    expectUpdated(readRows(site), feed);
    ASSERT_TRUE(StaticParameters::getIndexUpdateDateByWebsite(site));
    EXPECT_GT(*StaticParameters::getIndexUpdateDateByWebsite(site), *before);
}

TEST_F(IndexTest, AnUpdateKeepsAnotherComicThatSharesANameWithAnUpdatedOne) {
    // Two comics of one name, told apart by their links; the feed updates one of them. (The sample
    // catalogue names every comic of a website differently, so the case is seeded here.)
    const std::string site = siteName(kSite);
    seedRows(site, {Row{"Twin", "x", std::nullopt, "old", std::string("link-t1")},
                    Row{"Twin", "y", std::nullopt, "old", std::string("link-t2")},
                    Row{"Other", "z", std::nullopt, "old", std::string("link-o")}});
    json feed = json::array();
    feed.push_back({{"name", "Twin"}, {"mJLink", "link-t1"}, {"latest", "new"}});
    ASSERT_TRUE(AppDelegate::updateIndexStoreByUpdateIndexJson(std::make_shared<IndexItemJson>(feed.dump()),
                                                               AppDelegate::initDB(site)));
    // Every comic is still there once, the updated one as the feed has it.
    std::vector<std::string> rows;
    for (const auto& row : readRows(site))
        rows.push_back(*row.name + " " + row.mJLink.value_or("-") + " " + *row.latest);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Other link-o old", "Twin link-t1 new", "Twin link-t2 old"}));
}

TEST_F(IndexTest, AnUpdateReplacesEveryRowOfANameWhereLinksCannotTellComicsApart) {
    // Stored rows without a link, or a feed row without one, leave the name alone to decide.
    const std::string site = siteName(kSite);
    seedRows(site, {Row{"A", "x", std::nullopt, "old", std::nullopt},
                    Row{"A", "y", std::nullopt, "old", std::string("link-a2")},
                    Row{"B", "x", std::nullopt, "old", std::string("link-b1")},
                    Row{"B", "y", std::nullopt, "old", std::string("link-b2")},
                    Row{"C", "x", std::nullopt, "old", std::string("link-c1")},
                    Row{"C", "y", std::nullopt, "old", std::string("link-c2")}});
    json feed = json::array();
    feed.push_back({{"name", "A"}, {"mJLink", "link-a1"}, {"latest", "new"}});
    feed.push_back({{"name", "B"}, {"latest", "new"}});
    feed.push_back({{"name", "C"}, {"mJLink", "link-c2"}, {"latest", "new"}});
    ASSERT_TRUE(AppDelegate::updateIndexStoreByUpdateIndexJson(std::make_shared<IndexItemJson>(feed.dump()),
                                                               AppDelegate::initDB(site)));
    std::vector<std::string> rows;
    for (const auto& row : readRows(site))
        rows.push_back(*row.name + " " + row.mJLink.value_or("-") + " " + *row.latest);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"A link-a1 new", "A link-a2 old", "B - new", "C link-c1 old",
                                              "C link-c2 new"}));
}

TEST_F(IndexTest, UpdateDeletesInChunksBelowTheConnectionsParameterLimit) {
    const std::string site = siteName(kSite);
    const json feed = updateFeed(kSite, 60);
    seedRows(site, staleIndexFor(feed));
    auto db = AppDelegate::initDB(site);
    ASSERT_TRUE(db);
    sqlite3_limit(db->getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 10);
    ASSERT_GT(feed.size(), 10u);

    EXPECT_TRUE(AppDelegate::updateIndexStoreByUpdateIndexJson(std::make_shared<IndexItemJson>(feed.dump()),
                                                               std::move(db)));
    expectUpdated(readRows(site), feed);
}

TEST_F(IndexTest, AnUpdateThatCannotDeleteLeavesEveryRowAndReportsFailure) {
    const std::string site = siteName(kSite);
    const json feed = updateFeed(kSite, 60);
    const auto seeded = staleIndexFor(feed);
    seedRows(site, seeded);
    auto readOnly = std::make_shared<SQLite::Database>(indexPath(site).string(), SQLite::OPEN_READONLY);
    platform::Log::Capture log;

    EXPECT_FALSE(AppDelegate::updateIndexStoreByUpdateIndexJson(std::make_shared<IndexItemJson>(feed.dump()),
                                                                std::move(readOnly)));
    EXPECT_TRUE(log.contains("Delete Rows NSException SQLite::Exception: "));
    EXPECT_EQ(readRows(site).size(), seeded.size());
}

TEST_F(IndexTest, AnUpdateFeedThatFailsLeavesTheIndexAndItsDate) {
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    markBuiltWithConfiguredVersion(kSite);
    setLastIndexUpdateDaysAgo(100);
    const auto seeded = staleIndexFor(updateFeed(kSite, 60));
    seedRows(site, seeded);
    const auto before = StaticParameters::getIndexUpdateDateByWebsite(site);
    server().setFault("/site/0/update/*", {.status = 503});

    AppDelegate::updateIndexStore(site);
    settle();

    EXPECT_EQ(readRows(site).size(), seeded.size());
    EXPECT_EQ(StaticParameters::getIndexUpdateDateByWebsite(site), before);
}

TEST_F(IndexTest, AnEmptyIndexIsLeftForItsFullBuild) {
    const std::string site = siteName(kSite);
    seedRows(site, {});
    EXPECT_TRUE(AppDelegate::updateIndexStoreByUpdateIndexJson(
        std::make_shared<IndexItemJson>(catalogue().updateDocument(kSite, 60)), AppDelegate::initDB(site)));
    EXPECT_TRUE(readRows(site).empty());
    EXPECT_EQ(AppDelegate::countItemsInDB(nullptr), 0);
    EXPECT_EQ(AppDelegate::countItemsInDB(AppDelegate::initDB("never-built")), 0);
    EXPECT_FALSE(AppDelegate::tableExistInDB(AppDelegate::initDB("never-built")));
}

struct VersionCase {
    const char* label;
    std::optional<json> configured; // nullopt: the website entry has no "version"
    std::optional<std::string> stored;
    bool rebuilds;
};

TEST_F(IndexTest, TheConfiguredVersionAboveTheBuiltOneRebuildsTheIndex) {
    const std::vector<VersionCase> cases = {
        {"higher", json("1.5"), "1.0", true},
        {"same value written otherwise", json("1.50"), "1.5", false},
        {"compared as numbers, not texts", json("10"), "9", true},
        {"nothing stored", json("2"), std::nullopt, true},
        {"configured 0 with nothing stored", json("0"), std::nullopt, false},
        {"lower", json("1.0"), "2", false},
        {"configured as a JSON number", json(1.5), "1.0", true},
        {"no configured version", std::nullopt, "1.0", false},
    };
    const std::string site = siteName(kSite);
    useWebsite(kSite);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = configDocument();
        if (c.configured)
            siteEntry(document, site)["version"] = *c.configured;
        else
            siteEntry(document, site).erase("version");
        installConfiguration(document);
        auto& preferences = platform::Preferences::standard();
        if (c.stored)
            preferences.setString(site + "_v", *c.stored);
        else
            preferences.removeObjectForKey(site + "_v");
        AppDelegate::removeIndexStoreFile(site);
        seedRows(site, {Row{"Sentinel"}});

        auto db = AppDelegate::initDB(site);
        EXPECT_EQ(AppDelegate::checkIfReplaceIndexStore(site, db), c.rebuilds);
        settle();

        const auto counts = nameCounts(readRows(site));
        if (c.rebuilds) {
            EXPECT_FALSE(db) << "the caller's connection is closed before the file goes";
            EXPECT_EQ(counts.count("Sentinel"), 0u);
            EXPECT_EQ(readRows(site).size(), indexFeed(kSite).size());
            auto expected = AppDelegate::sharedAppEntranceJson()->versionIdByWebsite(site);
            EXPECT_EQ(preferences.stringForKey(site + "_v"), expected);
        } else {
            EXPECT_EQ(readRows(site).size(), 1u);
            EXPECT_EQ(preferences.stringForKey(site + "_v"), c.stored);
        }
    }
}

TEST_F(IndexTest, RemovingAnIndexTakesItsJournalAndAnswersWhetherTheFileWent) {
    const std::string site = siteName(kSite);
    seedRows(site, {Row{"A"}});
    { std::ofstream(indexPath(site).string() + "-journal") << "x"; }

    EXPECT_TRUE(AppDelegate::removeIndexStoreFile(site));
    EXPECT_FALSE(fs::exists(indexPath(site)));
    EXPECT_FALSE(fs::exists(indexPath(site).string() + "-journal"));
    EXPECT_FALSE(AppDelegate::removeIndexStoreFile(site));
}

TEST_F(IndexTest, WebsiteNamesFromOutsideNameFilesInsideTheIndexFolder) {
    const fs::path folder = ComicFileManager::getIndexStoreSavedDirectory();
    for (const std::string name : {"../escape", "..", ".", "a/b", "/abs"}) {
        SCOPED_TRACE(name);
        auto db = AppDelegate::initDB(name);
        ASSERT_TRUE(db);
        EXPECT_EQ(fs::path(db->getFilename()).parent_path(), folder);
        db.reset();
        EXPECT_TRUE(AppDelegate::removeIndexStoreFile(name));
    }
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.db"));
    EXPECT_EQ(AppDelegate::IndexStoreName("InkHarbor"), "InkHarbor.db");
    // No website: nothing is opened or made.
    platform::Log::Capture log;
    EXPECT_FALSE(AppDelegate::initDB(std::nullopt));
    EXPECT_TRUE(log.contains("(null).db open failed"));
}

} // namespace
} // namespace indextest
