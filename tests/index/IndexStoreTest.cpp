// The index store on real SQLite files in a temporary home: no HTTP, no screen, no queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "support/TempHome.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Every test opens the store under this one site name, inside the fixture's temporary home.
constexpr const char* kSite = "storeSite";

// Builds one feed row with every field the store reads; only name and latest vary, mJLink is "m/"
// plus the name, and rn becomes a reads count, so rn 2 gives "2 reads".
json feedRow(const std::string& name, const std::string& latest, int rn) {
    return {{"name", name},
            {"author", "someone"},
            {"cover", "c.jpg"},
            {"latest", latest},
            {"mJLink", "m/" + name},
            {"r", "1"},
            {"rn", std::to_string(rn) + " reads"},
            {"isOn", true},
            {"genres", "action"}};
}

// Numbers rows from 1 in the given order, so {{"A","Ch.1"},{"B","Ch.2"}} gives rn "1 reads" and "2
// reads"; a repeated name stays as its own row.
json feedOf(std::initializer_list<std::pair<const char*, const char*>> rows) {
    json feed = json::array();
    int rn = 0;
    for (const auto& [name, latest] : rows)
        feed.push_back(feedRow(name, latest, ++rn));
    return feed;
}

// name -> latest, one entry per row (a doubled name shows as "name#2").
std::map<std::string, std::string> rowsOf(const IndexStore::Database& db) {
    std::map<std::string, std::string> rows;
    // Rowid order is insertion order, so the first stored copy of a name keeps the plain key and
    // later copies get the suffix.
    SQLite::Statement q(*db, "select name, latest from mangas order by rowid");
    while (q.executeStep()) {
        std::string name = q.getColumn(0).getString();
        // The suffix is appended until the key is free, so a third "A" becomes "A#2#2" and no row
        // is lost from the map.
        while (rows.count(name))
            name += "#2";
        rows[name] = q.getColumn(1).getString();
    }
    return rows;
}

// The TempHome member lives for one test, so each test starts from its own home directory.
class IndexStoreTest : public ::testing::Test {
protected:
    TempHome home;
};

// Only open() may create the file; pathOf, openReadOnly, hasTable and count must leave a missing
// store missing, and hasTable and count accept a null connection.
TEST_F(IndexStoreTest, AskingWhetherAnIndexExistsMakesNoFile) {
    const auto path = IndexStore::pathOf(std::string(kSite));
    ASSERT_TRUE(path);
    EXPECT_FALSE(IndexStore::openReadOnly(std::string(kSite)));
    EXPECT_FALSE(fs::exists(*path));
    EXPECT_FALSE(IndexStore::hasTable(IndexStore::openReadOnly(std::string(kSite))));
    EXPECT_EQ(IndexStore::count(nullptr), 0);

    // A writable open creates the file, but the mangas table only appears after createTable.
    auto db = IndexStore::open(std::string(kSite));
    ASSERT_TRUE(db);
    EXPECT_TRUE(fs::exists(*path));
    EXPECT_FALSE(IndexStore::hasTable(db));
    IndexStore::createTable(*db);
    auto reader = IndexStore::openReadOnly(std::string(kSite));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(IndexStore::hasTable(reader));
    // The create statement run on the read-only connection must throw rather than return quietly.
    EXPECT_THROW(reader->exec(IndexStore::kCreateMangasTableSql), SQLite::Exception);

    platform::Log::Capture log;
    // A missing name and an empty name both fail, and each failure logs "(null).db open failed".
    EXPECT_FALSE(IndexStore::open(std::nullopt));
    EXPECT_FALSE(IndexStore::open(std::string()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"(null).db open failed", "(null).db open failed"}));
}

TEST_F(IndexStoreTest, TheFullBuildStoresAWholeFeedAndLeavesTheFileAloneForBytesItRefuses) {
    const json feed = feedOf({{"A", "Ch.1"}, {"B", "Ch.2"}, {"C", "Ch.3"}});
    // alongside counts the calls to the callback passed to buildFromFeed: 1 for each stored feed,
    // 0 for each refused one.
    struct Case {
        const char* label;
        std::string bytes;
        IndexStore::BuildOutcome outcome;
        size_t rows;
        int alongside;
    };
    // The good feed is the three-row array gzipped whole, the only form the build accepts.
    const std::string good = platform::gzipCompress(feed.dump());
    // A bare array is stored, even an empty one. Rows wrapped in an object are refused, and so is
    // raw JSON with no gzip. Dropping the last 4 bytes removes the size field, the second half of
    // gzip's 8-byte trailer, and that is refused too.
    const std::vector<Case> cases = {
        {"a whole feed", good, IndexStore::BuildOutcome::Stored, 3, 1},
        {"an empty feed", platform::gzipCompress("[]"), IndexStore::BuildOutcome::Stored, 0, 1},
        {"the rows inside an object", platform::gzipCompress("{\"rows\":" + feed.dump() + "}"),
         IndexStore::BuildOutcome::Refused, 0, 0},
        {"the gzip trailer cut off", good.substr(0, good.size() - 4), IndexStore::BuildOutcome::Refused, 0,
         0},
        {"not gzip at all", "[{\"name\":\"A\"}]", IndexStore::BuildOutcome::Refused, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts without a file: remove() either deletes one or the file must already be
        // gone.
        ASSERT_TRUE(IndexStore::remove(kSite) || !fs::exists(*IndexStore::pathOf(std::string(kSite))));
        auto db = IndexStore::open(std::string(kSite));
        ASSERT_TRUE(db);
        int alongside = 0;
        EXPECT_EQ(IndexStore::buildFromFeed(*db, c.bytes, [&] { ++alongside; }), c.outcome);
        EXPECT_EQ(alongside, c.alongside);
        // A refused feed leaves not even the table.
        EXPECT_EQ(IndexStore::hasTable(db), c.outcome == IndexStore::BuildOutcome::Stored);
        // Rows are counted only when a table exists, since rowsOf would throw on a store that has
        // no mangas table.
        if (IndexStore::hasTable(db)) {
            EXPECT_EQ(rowsOf(db).size(), c.rows);
        }
    }
}

// In the first block a trigger aborts only row "B". The build still reports Stored with A and C,
// and it logs one line because the table was already there.
TEST_F(IndexStoreTest, TheFullBuildSkipsRowsTheTableRefusesAndRollsBackOnAFatalError) {
    const json feed = feedOf({{"A", "Ch.1"}, {"B", "Ch.2"}, {"C", "Ch.3"}});
    const std::string bytes = platform::gzipCompress(feed.dump());
    {
        auto db = IndexStore::open(std::string(kSite));
        db->exec(IndexStore::kCreateMangasTableSql);
        db->exec("create trigger refuse before insert on mangas when new.name = 'B' "
                 "begin select raise(abort, 'refused'); end");
        platform::Log::Capture log;
        EXPECT_EQ(IndexStore::buildFromFeed(*db, bytes), IndexStore::BuildOutcome::Stored);
        EXPECT_EQ(rowsOf(db), (std::map<std::string, std::string>{{"A", "Ch.1"}, {"C", "Ch.3"}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"create table failed or table existed"});
    }
    // Removing the file drops the trigger too, so the second block starts from a bare table.
    ASSERT_TRUE(IndexStore::remove(kSite));
    {
        // A read-only connection cannot take a row: nothing is stored.
        IndexStore::open(std::string(kSite))->exec(IndexStore::kCreateMangasTableSql);
        // The build runs on a read-only connection. Its insert fails with an exception, the
        // outcome is Failed, and a fresh writable connection sees no rows.
        auto reader = IndexStore::openReadOnly(std::string(kSite));
        platform::Log::Capture log;
        EXPECT_EQ(IndexStore::buildFromFeed(*reader, bytes), IndexStore::BuildOutcome::Failed);
        EXPECT_TRUE(log.contains("Insert Rows NSException SQLite::Exception"));
        EXPECT_TRUE(rowsOf(IndexStore::open(std::string(kSite))).empty());
    }
}

// Five names, A to E, each with "Ch.9", are applied to a store that first has no table and then
// holds two stale copies of A, one of C and one comic the update does not name.
TEST_F(IndexStoreTest, UpdateReplacesNamedRowsInChunksAndLeavesAnEmptyIndexAlone) {
    auto db = IndexStore::open(std::string(kSite));
    ASSERT_TRUE(db);
    const auto update = std::make_shared<IndexItemJson>(
        feedOf({{"A", "Ch.9"}, {"B", "Ch.9"}, {"C", "Ch.9"}, {"D", "Ch.9"}, {"E", "Ch.9"}}).dump());

    // No rows yet: the index waits for its full build.
    EXPECT_EQ(IndexStore::update(db, update, 2), IndexStore::UpdateOutcome::LeftAlone);
    // A LeftAlone update must not create the table either.
    EXPECT_FALSE(IndexStore::hasTable(db));
    // A null connection is reported as OpenFailed, before any row is looked at.
    EXPECT_EQ(IndexStore::update(nullptr, update), IndexStore::UpdateOutcome::OpenFailed);

    // Stale copies of A (twice) and C, one comic the feed does not name.
    ASSERT_TRUE(IndexStore::insertAll(
        db, std::make_shared<IndexItemJson>(
                feedOf({{"A", "Ch.1"}, {"A", "Ch.1"}, {"C", "Ch.1"}, {"Keep", "Ch.1"}}).dump())));
    // An empty document leaves an index that already has rows untouched.
    EXPECT_EQ(IndexStore::update(db, std::make_shared<IndexItemJson>("[]")),
              IndexStore::UpdateOutcome::LeftAlone);
    // A document past the row bound is refused whole with a log line, as a streamed feed is.
    {
        platform::Log::Capture log;
        // The bound counts rows in the document: 5 rows against a bound of 4 is TooManyRows. The 4
        // stored rows stay, and insertAll with the same bound returns false.
        EXPECT_EQ(IndexStore::update(db, update, std::nullopt, 4), IndexStore::UpdateOutcome::TooManyRows);
        EXPECT_TRUE(log.contains("index feed refused: more than 4 rows"));
        EXPECT_EQ(rowsOf(db).size(), 4u);
        EXPECT_FALSE(IndexStore::insertAll(db, update, 4));
        EXPECT_EQ(rowsOf(db).size(), 4u);
    }
    // Chunks of 1, 2 (5 names: the last chunk is short) and the connection's own limit.
    for (std::optional<int> chunk : {std::optional<int>(1), std::optional<int>(2), std::optional<int>()}) {
        // Each chunk size must give the same rows. Both stale A copies are replaced by a single A,
        // since no "A#2" key remains, and "Keep" survives because the update does not name it.
        // Running again over the same data changes nothing.
        EXPECT_EQ(IndexStore::update(db, update, chunk), IndexStore::UpdateOutcome::Updated);
        EXPECT_EQ(rowsOf(db), (std::map<std::string, std::string>{{"Keep", "Ch.1"},
                                                                  {"A", "Ch.9"},
                                                                  {"B", "Ch.9"},
                                                                  {"C", "Ch.9"},
                                                                  {"D", "Ch.9"},
                                                                  {"E", "Ch.9"}}));
    }
}

// A trigger aborts every delete, so the update stops with DeleteFailed. A keeps "Ch.1", which
// shows that nothing new was inserted, and the failure is logged.
TEST_F(IndexStoreTest, AnUpdateThatCannotDeleteChangesNothing) {
    auto db = IndexStore::open(std::string(kSite));
    ASSERT_TRUE(IndexStore::insertAll(
        db, std::make_shared<IndexItemJson>(feedOf({{"A", "Ch.1"}, {"Keep", "Ch.1"}}).dump())));
    db->exec("create trigger keep before delete on mangas begin select raise(abort, 'kept'); end");
    platform::Log::Capture log;
    EXPECT_EQ(IndexStore::update(db, std::make_shared<IndexItemJson>(feedOf({{"A", "Ch.2"}}).dump())),
              IndexStore::UpdateOutcome::DeleteFailed);
    EXPECT_EQ(rowsOf(db), (std::map<std::string, std::string>{{"A", "Ch.1"}, {"Keep", "Ch.1"}}));
    EXPECT_TRUE(log.contains("Delete Rows NSException SQLite::Exception"));
}

// The update read straight from the feed's bytes: the same rows as the document path, every row seen
// (also when the index is left alone), a feed past the row bound refused whole with a log line.
TEST_F(IndexStoreTest, AStreamedUpdateReplacesAsTheDocumentDoesAndRefusesAFeedPastTheRowBound) {
    auto db = IndexStore::open(std::string(kSite));
    ASSERT_TRUE(db);
    // The feed names A twice with different chapters, so the result shows how repeated names are
    // stored.
    const json feed = feedOf({{"A", "Ch.9"}, {"B", "Ch.9"}, {"A", "Ch.8"}});
    const std::string bytes = platform::gzipCompress(feed.dump());
    size_t seen = 0;
    // The callback sums the sizes of the runs of rows read, so seen counts every row that passes
    // by.
    auto count = [&](std::span<const IndexFeedReader::Row> run) { seen += run.size(); };

    // No table means LeftAlone, but all three rows were still read.
    EXPECT_EQ(IndexStore::updateFromFeed(db, bytes, count), IndexStore::UpdateOutcome::LeftAlone);
    EXPECT_EQ(seen, 3u);
    EXPECT_FALSE(IndexStore::hasTable(db));

    // The two stored A copies show up as "A" and "A#2" through rowsOf's suffix.
    const std::map<std::string, std::string> stored{{"A", "Ch.1"}, {"A#2", "Ch.1"}, {"Keep", "Ch.1"}};
    ASSERT_TRUE(IndexStore::insertAll(
        db,
        std::make_shared<IndexItemJson>(feedOf({{"A", "Ch.1"}, {"A", "Ch.1"}, {"Keep", "Ch.1"}}).dump())));
    {
        platform::Log::Capture log;
        // Three rows against a bound of 2 is TooManyRows, and the stored rows stay exactly as they
        // were.
        EXPECT_EQ(IndexStore::updateFromFeed(db, bytes, {}, 2), IndexStore::UpdateOutcome::TooManyRows);
        EXPECT_TRUE(log.contains("index feed refused: more than 2 rows"));
        EXPECT_EQ(rowsOf(db), stored);
    }
    // An object in place of an array is Refused, and the store is left unchanged.
    EXPECT_EQ(IndexStore::updateFromFeed(db, platform::gzipCompress("{\"rows\": []}"), {}),
              IndexStore::UpdateOutcome::Refused);
    EXPECT_EQ(rowsOf(db), stored);

    // A bound of 3 admits exactly three rows, because only a count above the bound is refused.
    // Both feed A rows replace both stale copies in feed order, so "A" is Ch.9 and "A#2" is Ch.8.
    EXPECT_EQ(IndexStore::updateFromFeed(db, bytes, {}, 3), IndexStore::UpdateOutcome::Updated);
    EXPECT_EQ(rowsOf(db), (std::map<std::string, std::string>{
                              {"Keep", "Ch.1"}, {"A", "Ch.9"}, {"B", "Ch.9"}, {"A#2", "Ch.8"}}));
}

TEST_F(IndexStoreTest, RemovingTakesTheJournalAndSaysWhetherTheFileWent) {
    const std::string path = *IndexStore::pathOf(std::string(kSite));
    IndexStore::open(std::string(kSite))->exec(IndexStore::kCreateMangasTableSql);
    // A stand-alone journal file is written next to the database to check that remove() deletes it
    // as well.
    ASSERT_TRUE(platform::writeFileAtomically(path + "-journal", "j"));
    EXPECT_TRUE(IndexStore::remove(kSite));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + "-journal"));
    // A second remove finds nothing and returns false; an empty site name also returns false.
    EXPECT_FALSE(IndexStore::remove(kSite));
    EXPECT_FALSE(IndexStore::remove(""));
}

} // namespace
