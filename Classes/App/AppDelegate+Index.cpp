// Index databases (one SQLite file per website, written only on the serial index queue) and the
// new-chapter check over the favourites.
#include "Classes/App/AppDelegate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include "Classes/App/AppEntrance.h"
#include "Classes/App/AppHooks.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/StatusBarNotification.h"

namespace fs = std::filesystem;

namespace {

using IndexDatabase = AppDelegate::IndexDatabase;
using FeedRow = IndexFeedReader::Row;
using RowTexts = std::array<const std::string*, FeedRow::kTextCount>;

constexpr const char* kOpenFailedLog = "%@ open failed";
constexpr const char* kUpdateOpenName = "update";
constexpr const char* kCreateTableFailedLog = "create table failed or table existed";
constexpr const char* kInsertExceptionLog = "Insert Rows NSException %@: %@";
constexpr const char* kDeleteExceptionLog = "Delete Rows NSException %@: %@";
constexpr const char* kTotalLog = "total %d";
constexpr const char* kAlreadyBuiltLog = "%@ index already holds rows; full build skipped";
constexpr const char* kFeedFailedLog = "feed %@ not usable: %@";
constexpr const char* kRemoveFailedLog = "%@ could not be removed: %@";
constexpr const char* kEarlierFetchLog =
    "an earlier background fetch was still pending; completed with no data";
constexpr const char* kInitDbKey = "initDB";
constexpr const char* kCreateDbDoneKey = "createDBDone";
constexpr const char* kUpdateToNotificationKey = "updateToNotification";
constexpr const char* kInfoStyle = "info";
constexpr const char* kSuccessStyle = "success";
constexpr double kMessageBarSeconds = 3;
// "第" opens many Chinese chapter names ("第12话") and says nothing about the chapter.
constexpr std::string_view kChapterPrefix = "\xE7\xAC\xAC";

std::atomic<bool> g_busy{false};
std::atomic<int> g_deleteChunk{0};

std::mutex g_handlerMutex;
AppDelegate::FetchCompletionHandler g_fetchHandler;

std::mutex g_queueMutex;
std::shared_ptr<platform::DispatchQueue> g_serialQueue;

const char* exceptionName(const std::exception& e) {
    return dynamic_cast<const SQLite::Exception*>(&e) ? "SQLite::Exception" : "std::exception";
}

// A 2xx body that is not empty; an error page or a cut transfer gives nothing.
std::optional<std::string> fetchFeed(const std::string& link) {
    platform::HttpResponse response = platform::HttpClient::shared()->get(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), link));
    if (!response.ok()) {
        platform::log(kFeedFailedLog, link.c_str(),
                  response.error.empty() ? ("status " + std::to_string(response.status)).c_str()
                                         : response.error.c_str());
        return std::nullopt;
    }
    if (response.body.empty()) return std::nullopt;
    return std::move(response.body);
}

// The feed record of gzip bytes; nothing unless they inflate to a JSON array.
std::shared_ptr<IndexItemJson> readIndexFeed(std::string_view bytes) {
    auto inflated = platform::inflate(bytes);
    if (!inflated) return nullptr;
    auto json = std::make_shared<IndexItemJson>(*inflated);
    return json->indexItems() ? json : nullptr;
}

std::shared_ptr<IndexItemJson> parseIndexFeed(const std::optional<std::string>& bytes) {
    return bytes ? readIndexFeed(*bytes) : nullptr;
}

void writeFeedCache(const std::string& link, const std::string& bytes) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    if (!path) return;
    if (auto result = platform::writeFileAtomically(*path, bytes); !result)
        platform::log("feed cache write failed: %@", result.error.c_str());
}

// Writes the feed cache on a thread of its own (inline when none can start); the future is invalid when
// the file is already written.
std::future<void> writeFeedCacheAside(const std::string& link, const std::string& bytes) {
    try {
        return std::async(std::launch::async, [&link, &bytes] { writeFeedCache(link, bytes); });
    } catch (const std::system_error&) {
        writeFeedCache(link, bytes);
        return {};
    }
}

void showMessageBar(const std::string& key, const std::string& website, const char* style) {
    platform::dispatchMain([text = platform::localizedFormat(key, website), style] {
        platform::ui::StatusBarNotification::show(text, style, kMessageBarSeconds);
    });
}

// Errors after which the transaction cannot go on; any other failure skips the one row.
bool isFatal(const SQLite::Exception& e) {
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return false;
    }
}

bool tableCreated(SQLite::Database& db) {
    try {
        db.exec(AppDelegate::kCreateMangasTableSql);
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

void createTable(SQLite::Database& db) {
    if (!tableCreated(db)) platform::logLine(kCreateTableFailedLog);
}

// The insert statement's parameters for the texts of a row, in FeedRow::Text order, and for "rn" and "isOn".
constexpr std::array<int, FeedRow::kTextCount> kTextParameters{1, 2, 3, 4, 5, 6, 9};
constexpr int kRateCountParameter = 7;
constexpr int kIsOnParameter = 8;

// Binds one row (a missing text as NULL) and inserts it. Texts are bound without a copy: the caller keeps
// them until the next row is bound. A failure the transaction survives skips the row; any other is thrown.
void insertRow(SQLite::Statement& insert, const RowTexts& texts, int64_t rateCount,
               std::optional<bool> isOn) {
    for (size_t column = 0; column < texts.size(); ++column) {
        if (texts[column])
            insert.bindNoCopy(kTextParameters[column], *texts[column]);
        else
            insert.bind(kTextParameters[column]);
    }
    insert.bind(kRateCountParameter, rateCount);
    if (isOn)
        insert.bind(kIsOnParameter, *isOn ? 1 : 0);
    else
        insert.bind(kIsOnParameter);
    try {
        insert.exec();
    } catch (const SQLite::Exception& e) {
        if (isFatal(e)) throw;
        // Resetting repeats the failed step's error, which is no longer one: the row is skipped.
        insert.tryReset();
        return;
    }
    insert.reset();
}

RowTexts textsOf(const nlohmann::json& row) {
    RowTexts texts{};
    for (size_t column = 0; column < texts.size(); ++column) {
        const nlohmann::json* value = platform::jsonMember(row, FeedRow::kTextKeys[column]);
        if (value && value->is_string()) texts[column] = &value->get_ref<const std::string&>();
    }
    return texts;
}

RowTexts textsOf(const FeedRow& row) {
    RowTexts texts{};
    for (size_t column = 0; column < texts.size(); ++column)
        texts[column] = row.text(static_cast<FeedRow::Text>(column));
    return texts;
}

// Every entry of the feed, inside the caller's transaction, bound straight from the parsed document.
void insertRows(SQLite::Database& db, const IndexItemJson& json) {
    const nlohmann::json* rows = json.indexItems();
    if (!rows) return;
    SQLite::Statement insert(db, AppDelegate::kInsertMangaSql);
    const int64_t count = static_cast<int64_t>(json.countOfIndexItems());
    for (int64_t i = 0; i < count; ++i)
        insertRow(insert, textsOf((*rows)[static_cast<size_t>(i)]), json.rateCountByIndex(i),
                  json.isOnByIndex(i));
}

void logInsertFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
    }
}

enum class StreamedBuild { Stored, Failed, Declined };

// The full build straight from the feed's bytes: rows are inserted while the reader still parses, in one
// transaction that only a whole, readable feed commits. The table is made inside it as well, so a feed
// that turns out to be none leaves the file as it was.
StreamedBuild streamFullIndex(SQLite::Database& db, const std::string& link, const std::string& bytes) {
    std::exception_ptr failure;
    bool tableMade = true;
    std::optional<SQLite::Transaction> transaction;
    std::optional<SQLite::Statement> insert; // declared after the transaction: finalized before it ends
    try {
        transaction.emplace(db);
        tableMade = tableCreated(db);
        insert.emplace(db, AppDelegate::kInsertMangaSql);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    auto store = [&](std::span<const FeedRow> rows) {
        // After a failure the feed is still read to its end: whether it is a feed decides what is logged.
        if (failure) return;
        try {
            for (const FeedRow& row : rows)
                insertRow(*insert, textsOf(row), row.rateCount(), row.isOn());
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    };
    IndexFeedReader::Outcome outcome = IndexFeedReader::Outcome::Declined;
    try {
        outcome = IndexFeedReader::read(bytes, platform::inflateOutputCap(), store);
    } catch (const std::exception&) {
        // No thread for the reader: the document path below does the build.
    }
    if (outcome == IndexFeedReader::Outcome::Declined) return StreamedBuild::Declined;

    // The cache file and the commit each wait on the disk, so they do it side by side. What is logged
    // comes in the document path's order: the cache, the table, the inserts.
    std::future<void> cached = writeFeedCacheAside(link, bytes);
    if (!failure) {
        try {
            insert = std::nullopt;
            transaction->commit();
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    if (cached.valid()) cached.get();
    if (!tableMade) platform::logLine(kCreateTableFailedLog);
    if (!failure) return StreamedBuild::Stored;
    insert = std::nullopt;
    transaction = std::nullopt; // rolls back
    logInsertFailure(failure);
    return StreamedBuild::Failed;
}

// Stores the full index feed; true once every row is committed.
bool storeFullIndex(IndexDatabase db, const std::string& link, const std::string& bytes) {
    switch (streamFullIndex(*db, link, bytes)) {
    case StreamedBuild::Stored:
        return true;
    case StreamedBuild::Failed:
        return false;
    case StreamedBuild::Declined:
        break;
    }
    // Bytes the reader leaves alone (a feed that is no feed among them) go through the whole document,
    // which decides and logs.
    auto json = readIndexFeed(bytes);
    if (!json) {
        platform::log(kFeedFailedLog, link.c_str(), "no JSON array");
        return false;
    }
    writeFeedCache(link, bytes);
    return AppDelegate::addComicItemsToIndexStoreWithIndexJson(json, std::move(db));
}

// Deletes every row named in the feed, in statements of at most `chunk` parameters, so a feed longer
// than the engine's parameter limit is deleted whole.
void deleteNames(SQLite::Database& db, const IndexItemJson& json) {
    std::vector<const std::string*> names;
    if (const nlohmann::json* rows = json.indexItems()) {
        names.reserve(rows->size());
        for (const nlohmann::json& row : *rows)
            if (const nlohmann::json* name = platform::jsonMember(row, "name"); name && name->is_string())
                names.push_back(&name->get_ref<const std::string&>());
    }
    if (names.empty()) return;
    int chunk = g_deleteChunk.load();
    if (chunk <= 0) chunk = sqlite3_limit(db.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    chunk = std::max(1, chunk);

    auto statementFor = [](size_t n) {
        std::string sql = "delete from mangas where name in (?";
        for (size_t k = 1; k < n; ++k)
            sql += ",?";
        return sql + ")";
    };
    std::unique_ptr<SQLite::Statement> full;
    for (size_t start = 0; start < names.size(); start += static_cast<size_t>(chunk)) {
        const size_t n = std::min(names.size() - start, static_cast<size_t>(chunk));
        std::unique_ptr<SQLite::Statement> partial;
        SQLite::Statement* del;
        if (n == static_cast<size_t>(chunk)) {
            if (!full) full = std::make_unique<SQLite::Statement>(db, statementFor(n));
            del = full.get();
        } else {
            partial = std::make_unique<SQLite::Statement>(db, statementFor(n));
            del = partial.get();
        }
        for (size_t k = 0; k < n; ++k)
            del->bindNoCopy(static_cast<int>(k + 1), *names[start + k]);
        del->exec();
        del->reset();
    }
}

AppDelegate::FetchCompletionHandler takeFetchHandler() {
    std::lock_guard lock(g_handlerMutex);
    return std::exchange(g_fetchHandler, nullptr);
}

// Lower-case of the letters that have one in Latin, Greek and Cyrillic; chapter names compare without
// case in every language the sources use.
std::u32string foldCase(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            len = 2;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                // A cut sequence stays as its bytes.
                cp = c;
                len = 1;
            } else {
                for (size_t k = 1; k < len; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        i += len;
        if (cp >= U'A' && cp <= U'Z')
            cp += 0x20;
        else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
                 (cp >= 0x410 && cp <= 0x42F))
            cp += 0x20;
        else if (cp >= 0x400 && cp <= 0x40F)
            cp += 0x50;
        else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177) ||
                  (cp >= 0x460 && cp <= 0x4BF)) &&
                 cp % 2 == 0)
            cp += 1;
        out.push_back(cp);
    }
    return out;
}

std::string withoutChapterPrefix(const std::string& name) {
    return name.starts_with(kChapterPrefix) ? name.substr(kChapterPrefix.size()) : name;
}

// An empty name is contained in no name.
bool containsFolded(const std::u32string& haystack, const std::u32string& needle) {
    return !needle.empty() && haystack.find(needle) != std::u32string::npos;
}

// A pass with nothing to check completes at once, as the platform needs its handler called.
void completeEmptyPass(bool background) {
    platform::dispatchMain([background] {
        if (background) {
            if (auto handler = takeFetchHandler()) handler(platform::BackgroundFetchResult::NoData);
        } else {
            platform::NotificationCenter::defaultCenter().post(AppDelegate::kUpdatedLatestNotification);
        }
        g_busy = false;
    });
}

// The update of the website in use stopped before its feed: when it alone stood for the pass, the
// pass completes here with no results.
void completeStoppedUpdate(bool only, const std::string& website) {
    if (!only) return;
    platform::dispatchMain(
        [website] { AppDelegate::updateLatestInComicManagerByIndexJson(nullptr, website, false, true); });
}

} // namespace

std::shared_ptr<platform::DispatchQueue> AppDelegate::serialQueue() {
    std::lock_guard lock(g_queueMutex);
    if (!g_serialQueue) g_serialQueue = platform::DispatchQueue::serial(kSerialQueueLabel);
    return g_serialQueue;
}

std::string AppDelegate::IndexStoreName(const std::string& website) {
    return platform::safePathComponent(website) + ".db";
}

IndexDatabase AppDelegate::initDB(const std::optional<std::string>& website) {
    if (!website || website->empty()) {
        platform::log(kOpenFailedLog, "(null).db");
        return nullptr;
    }
    const std::string name = IndexStoreName(*website);
    auto path = ComicFileManager::getIndexStoreSavedPath(name);
    try {
        return std::make_shared<SQLite::Database>(*path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                  kIndexBusyTimeoutMs);
    } catch (const std::exception&) {
        platform::log(kOpenFailedLog, name.c_str());
        return nullptr;
    }
}

bool AppDelegate::tableExistInDB(const IndexDatabase& db) {
    if (!db) return false;
    try {
        return db->tableExists(kIndexTableName);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

int AppDelegate::countItemsInDB(const IndexDatabase& db) {
    if (!db) return 0;
    try {
        SQLite::Statement query(*db, "SELECT COUNT(*) FROM mangas");
        if (query.executeStep()) {
            const int total = query.getColumn(0).getInt();
            if (total > 0) {
                platform::log(kTotalLog, total);
                return total;
            }
        }
    } catch (const SQLite::Exception&) {
        // No table yet, or an unreadable file: nothing indexed.
    }
    return 0;
}

void AppDelegate::requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                         const std::optional<std::string>& website) {
    if (!website || website->empty()) {
        platform::logLine("full index build asked without a website");
        return;
    }
    const std::string site = *website;
    showMessageBar(kInitDbKey, site, kInfoStyle);
    auto configuration = sharedAppEntranceJson();
    std::optional<std::string> link =
        configuration && lan ? configuration->updateIndexJlinkByLan(*lan, site) : std::nullopt;

    serialQueue()->async([site, link] {
        IndexDatabase db = initDB(site);
        // Builds queued back to back each see the table as it is at their turn; only the first fills it.
        if (db && countItemsInDB(db) > 0) {
            platform::log(kAlreadyBuiltLog, site.c_str());
        } else if (db && link) {
            auto bytes = fetchFeed(*link);
            if (bytes && storeFullIndex(std::move(db), *link, *bytes)) {
                StaticParameters::saveIndexUpdateDateByWebsite(site);
                setDBVersionWhenCreated(site);
            }
        }
        showMessageBar(kCreateDbDoneKey, site, kSuccessStyle);
    });
}

bool AppDelegate::addComicItemsToIndexStoreWithIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                         IndexDatabase db) {
    if (!db) return false;
    createTable(*db);
    if (!json) return false;
    try {
        SQLite::Transaction transaction(*db);
        insertRows(*db, *json);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // The transaction's destructor has rolled back; nothing of the feed is stored.
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
        return false;
    }
}

void AppDelegate::updateIndexStore(const std::optional<std::string>& website) {
    if (!website || website->empty()) return;
    const std::string site = *website;
    // The favourites belong to the main thread's store; read them here, not on the serial queue.
    const auto sources = validSourcesFromFav();
    const bool only = sources.size() == 1 && *sources.begin() == site;

    IndexDatabase db = initDB(site);
    if (countItemsInDB(db) == 0) {
        db.reset();
        requestIndexsJsonByLan(StaticParameters::mangaLanguase(), site);
        completeStoppedUpdate(only, site);
        return;
    }
    if (checkIfReplaceIndexStore(site, db)) {
        completeStoppedUpdate(only, site);
        return;
    }
    db.reset();
    auto link = StaticParameters::getUpdateIndexJlinkByWebsite(site);
    if (!link) {
        completeStoppedUpdate(only, site);
        return;
    }

    serialQueue()->async([site, link = *link, only] {
        auto json = parseIndexFeed(fetchFeed(link));
        if (!json) {
            completeStoppedUpdate(only, site);
            return;
        }
        platform::dispatchMain(
            [json, site, only] { updateLatestInComicManagerByIndexJson(json, site, false, only); });
        // A connection of its own, opened on this queue, so a deletion queued here cannot slip between.
        if (updateIndexStoreByUpdateIndexJson(json, initDB(site)))
            StaticParameters::saveIndexUpdateDateByWebsite(site);
        if (only) g_busy = false;
    });
}

bool AppDelegate::updateIndexStoreByUpdateIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                    IndexDatabase db) {
    if (!db) {
        platform::log(kOpenFailedLog, kUpdateOpenName);
        return false;
    }
    // An empty index waits for its full build.
    if (!json || json->countOfIndexItems() == 0 || countItemsInDB(db) == 0) return true;
    createTable(*db);
    try {
        SQLite::Transaction transaction(*db);
        try {
            deleteNames(*db, *json);
        } catch (const std::exception& e) {
            // Inserting after a failed delete would double the rows; the next feed covers these days.
            platform::log(kDeleteExceptionLog, exceptionName(e), e.what());
            return false;
        }
        insertRows(*db, *json);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
        return false;
    }
}

std::string AppDelegate::DBVersionDefaults(const std::string& website) {
    return website + "_v";
}

void AppDelegate::setDBVersionWhenCreated(const std::string& website) {
    auto configuration = sharedAppEntranceJson();
    auto version = configuration ? configuration->versionIdByWebsite(website) : std::nullopt;
    if (!version) return;
    auto& preferences = platform::Preferences::standard();
    preferences.setString(DBVersionDefaults(website), *version);
    preferences.synchronize();
}

bool AppDelegate::checkIfReplaceIndexStore(const std::string& website, IndexDatabase& db) {
    auto configuration = sharedAppEntranceJson();
    auto version = configuration ? configuration->versionIdByWebsite(website) : std::nullopt;
    if (!version) return false;
    auto stored = platform::Preferences::standard().stringForKey(DBVersionDefaults(website));
    if (AppEntrance::floatValue(*version) <= AppEntrance::floatValue(stored.value_or(""))) return false;
    // The file goes only after this connection is closed.
    db.reset();
    reCreateIndexStore(website);
    return true;
}

void AppDelegate::reCreateIndexStore(const std::string& website) {
    auto lan = StaticParameters::mangaLanguase();
    // Behind every write queued so far, so no build is still writing into the file when it goes.
    serialQueue()->async([website, lan] {
        if (removeIndexStoreFile(website)) requestIndexsJsonByLan(lan, website);
    });
}

bool AppDelegate::removeIndexStoreFile(const std::string& website) {
    if (website.empty()) return false;
    auto path = ComicFileManager::getIndexStoreSavedPath(IndexStoreName(website));
    if (!path) return false;
    bool removed = false;
    serialQueue()->sync([&] {
        std::error_code ec;
        removed = fs::remove(*path, ec);
        if (ec) platform::log(kRemoveFailedLog, path->c_str(), ec.message().c_str());
        std::error_code journalError;
        fs::remove(*path + "-journal", journalError);
    });
    return removed;
}

void AppDelegate::handleSwitchIndexStore() {
    updateIndexStore(StaticParameters::websiteInUse());
}

std::set<std::string> AppDelegate::validSourcesFromFav() {
    std::set<std::string> valid;
    auto configuration = sharedAppEntranceJson();
    if (!configuration) return valid;
    const auto listed = configuration->websiteNamesAll();
    for (const auto& site : ComicBooksManager::shareBooksManager()->websitesContained())
        if (std::find(listed.begin(), listed.end(), site) != listed.end()) valid.insert(site);
    return valid;
}

void AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) {
    const auto sites = validSourcesFromFav();
    const auto inUse = StaticParameters::websiteInUse();
    const size_t total = sites.size();
    if (total == 0) {
        completeEmptyPass(background);
        return;
    }
    // Counted before anything is dispatched, so no website's step can see a count without it.
    auto handled = std::make_shared<std::atomic<size_t>>(0);
    std::vector<std::string> toCheck;
    for (const auto& site : sites) {
        if (!background && inUse == site)
            ++*handled; // its own update reports for it
        else
            toCheck.push_back(site);
    }
    for (const auto& site : toCheck) {
        platform::dispatchGlobal([site, background, total, handled] {
            std::shared_ptr<IndexItemJson> json;
            if (auto link = StaticParameters::getUpdateIndexJlinkByWebsite(site))
                json = parseIndexFeed(fetchFeed(*link));
            serialQueue()->async([site, background, total, handled, json] {
                // Taken here and passed on: the main steps run in this order, so the last is the one
                // that completes the pass.
                const size_t count = ++*handled;
                if (json) updateIndexStoreByUpdateIndexJson(json, initDB(site));
                platform::dispatchMain([json, site, background, complete = count == total] {
                    updateLatestInComicManagerByIndexJson(json, site, background, complete);
                });
            });
        });
    }
}

void AppDelegate::updateLatestInComicManagerByIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                        const std::string& website, bool backgroundFetch,
                                                        bool complete) {
    bool changed = false;
    std::optional<std::string> text;
    auto manager = ComicBooksManager::shareBooksManager();
    if (json) {
        const auto snapshot = manager->comicBooksArray();
        for (const auto& item : snapshot) {
            if (!item || item->website() != website || !item->comicName()) continue;
            auto latest = json->latestChByComicName(*item->comicName());
            if (!latest || !isNewLatestCh(latest, item->comicRecentUpdate())) continue;
            item->setComicRecentUpdate(latest);
            item->setHasNew(true);
            std::string line =
                platform::localizedFormat(kUpdateToNotificationKey, *item->comicName(), *latest);
            text = text ? *text + "," + line : website + ":" + line;
            changed = true;
        }
    }
    if (complete && !backgroundFetch)
        platform::NotificationCenter::defaultCenter().post(kUpdatedLatestNotification);
    if (changed) {
        manager->saveBooks();
        if (text) createLocalNotification(*text);
    }
    if (complete && backgroundFetch) {
        if (auto handler = takeFetchHandler())
            handler(json ? platform::BackgroundFetchResult::NewData
                         : platform::BackgroundFetchResult::Failed);
    }
    if (complete) g_busy = false;
}

bool AppDelegate::isNewLatestCh(const std::optional<std::string>& newCh,
                                const std::optional<std::string>& oldCh) {
    if (!newCh || !oldCh) return false;
    const auto fresh = foldCase(withoutChapterPrefix(*newCh));
    const auto old = foldCase(withoutChapterPrefix(*oldCh));
    return !containsFolded(fresh, old) && !containsFolded(old, fresh);
}

void AppDelegate::createLocalNotification(const std::string& text) {
    platform::dispatchMain([text] {
        const bool muted = platform::Preferences::standard().boolForKey(kMuteLocalNotificationKey);
        platform::LocalNotifications::shared().presentNow(text, muted ? kMutedNotificationSound
                                                                      : kNotificationSound);
    });
}

void AppDelegate::refreshInShelf() {
    g_busy = true;
    updateIndexStore(StaticParameters::websiteInUse());
    updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
}

bool AppDelegate::updateCheckBusy() {
    return g_busy;
}

void AppDelegate::setUpdateCheckBusy(bool busy) {
    g_busy = busy;
}

void AppDelegate::setFetchCompletionHandler(FetchCompletionHandler handler) {
    FetchCompletionHandler earlier;
    {
        std::lock_guard lock(g_handlerMutex);
        earlier = std::exchange(g_fetchHandler, std::move(handler));
    }
    if (earlier) {
        platform::logLine(kEarlierFetchLog);
        earlier(platform::BackgroundFetchResult::NoData);
    }
}

bool AppDelegate::hasFetchCompletionHandler() {
    std::lock_guard lock(g_handlerMutex);
    return static_cast<bool>(g_fetchHandler);
}

void AppDelegate::installIndexHooks() {
    AppHooks::updateIndexStore = [](const std::optional<std::string>& website) { updateIndexStore(website); };
    AppHooks::requestIndexsJsonByLan = [](const std::optional<std::string>& lan,
                                          const std::optional<std::string>& website) {
        requestIndexsJsonByLan(lan, website);
    };
    AppHooks::setUpdateCheckBusy = [](bool busy) { setUpdateCheckBusy(busy); };
}

void AppDelegate::setIndexDeleteChunkSize(std::optional<int> names) {
    g_deleteChunk = names.value_or(0);
}

void AppDelegate::resetIndexState() {
    serialQueue()->waitAll();
    g_busy = false;
    g_deleteChunk = 0;
    std::lock_guard lock(g_handlerMutex);
    g_fetchHandler = nullptr;
}
