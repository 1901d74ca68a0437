#include "Classes/Model/IndexStore.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <future>
#include <span>
#include <system_error>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

using FeedRow = IndexFeedReader::Row;
using RowTexts = std::array<const std::string*, FeedRow::kTextCount>;

constexpr const char* kOpenFailedLog = "%@ open failed";
constexpr const char* kCreateTableFailedLog = "create table failed or table existed";
constexpr const char* kInsertExceptionLog = "Insert Rows NSException %@: %@";
constexpr const char* kDeleteExceptionLog = "Delete Rows NSException %@: %@";
constexpr const char* kTotalLog = "total %d";
constexpr const char* kRemoveFailedLog = "%@ could not be removed: %@";
constexpr const char* kTooManyRowsLog = "index feed refused: more than %d rows";
constexpr const char* kRollBackFailedLog = "%@ not rolled back after a failed write: %@";

// Past this many rows an update stops keeping the text index in step row by row and makes it again over
// the whole table before its commit, as a full build does: cheaper for a feed that large.
constexpr uint64_t kRowsKeptInStep = 50000;

// The stored rows an update's rows (those after `last`, the last stored row before it) replace, by the
// rule of deleteNames below: rows of a name the feed carries, less those with a link of their own the
// feed does not carry.
constexpr const char* kDeleteReplacedSql =
    "delete from mangas where rowid <= ?1 and name in (select name from mangas where rowid > ?1) and "
    "(mJLink is null or mJLink in (select mJLink from mangas where rowid > ?1 and name is not null and "
    "mJLink is not null) or name in (select name from mangas where rowid > ?1 and mJLink is null))";

struct TooManyRows final : std::exception {
    const char* what() const noexcept override { return "too many rows"; }
};

const char* exceptionName(const std::exception& e) {
    return dynamic_cast<const SQLite::Exception*>(&e) ? "SQLite::Exception" : "std::exception";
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

// The text index reads its texts from "mangas" (content=) and stores trigrams without positions
// (detail=none): a search asks for rows holding every trigram of its text and checks each candidate
// with the same LIKE the table scan uses, so positions would only make the file larger. The trigram
// tokenizer folds case, more widely than LIKE does: it can only add candidates, never lose one.
constexpr const char* kTextIndexSql[] = {
    "create virtual table mangas_text using fts5(name, author, content='mangas', tokenize='trigram', "
    "detail='none')",
    "create trigger mangas_text_insert after insert on mangas begin "
    "insert into mangas_text(rowid, name, author) values (new.rowid, new.name, new.author); end",
    "create trigger mangas_text_delete after delete on mangas begin "
    "insert into mangas_text(mangas_text, rowid, name, author) values ('delete', old.rowid, old.name, "
    "old.author); end",
    "create trigger mangas_text_update after update on mangas begin "
    "insert into mangas_text(mangas_text, rowid, name, author) values ('delete', old.rowid, old.name, "
    "old.author); "
    "insert into mangas_text(rowid, name, author) values (new.rowid, new.name, new.author); end",
    "insert into mangas_text(mangas_text) values ('rebuild')",
};
constexpr const char* kTextIndexFailedLog = "text index not made: %@";

// A full build makes the text index once over all its rows, before its commit: kept in step row by row
// through the triggers, the index costs a build more than ten times its inserts.
void dropTextIndex(SQLite::Database& db) {
    for (const char* sql :
         {"drop trigger if exists mangas_text_insert", "drop trigger if exists mangas_text_delete",
          "drop trigger if exists mangas_text_update", "drop table if exists mangas_text"})
        db.exec(sql);
}

bool tableCreated(SQLite::Database& db) {
    try {
        db.exec(IndexStore::kCreateMangasTableSql);
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

// The insert statement's parameters for the texts of a row, in FeedRow::Text order, and for "rn" and
// "isOn".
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
    SQLite::Statement insert(db, IndexStore::kInsertMangaSql);
    const int64_t count = static_cast<int64_t>(json.countOfIndexItems());
    for (int64_t i = 0; i < count; ++i) {
        // An element that is not an object is no comic, as the streamed reader skips it.
        const nlohmann::json& row = (*rows)[static_cast<size_t>(i)];
        if (row.is_object()) insertRow(insert, textsOf(row), json.rateCountByIndex(i), json.isOnByIndex(i));
    }
}

void logInsertFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
    }
}

// Runs `work` on a thread of its own (inline when none can start); the future is invalid when the work
// is already done.
std::future<void> runAside(const std::function<void()>& work) {
    if (!work) return {};
    try {
        return std::async(std::launch::async, [&work] { work(); });
    } catch (const std::system_error&) {
        work();
        return {};
    }
}

// Deletes the rows the feed replaces: rows of a name the feed carries, less those with a link of their
// own the feed does not carry. Comics are told apart by their link: another comic that merely shares
// the name stays (it is not in the feed, so nothing would bring it back). Where a feed row of the name
// has no link, or a stored row has none, the name alone decides. Names go in statements of at most
// `chunk` parameters (two more carry the links), so a feed longer than the engine's parameter limit is
// deleted whole.
void deleteNames(SQLite::Database& db, const IndexItemJson& json, std::optional<int> requestedChunk) {
    std::vector<const std::string*> names;
    nlohmann::json links = nlohmann::json::array();
    nlohmann::json unlinkedNames = nlohmann::json::array();
    if (const nlohmann::json* rows = json.indexItems()) {
        names.reserve(rows->size());
        for (const nlohmann::json& row : *rows) {
            const nlohmann::json* name = platform::jsonMember(row, "name");
            if (!name || !name->is_string()) continue;
            names.push_back(&name->get_ref<const std::string&>());
            const nlohmann::json* link = platform::jsonMember(row, "mJLink");
            if (link && link->is_string())
                links.push_back(*link);
            else
                unlinkedNames.push_back(*name);
        }
    }
    if (names.empty()) return;
    const std::string linksJson = links.dump();
    const std::string unlinkedJson = unlinkedNames.dump();
    const int most = sqlite3_limit(db.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) - 2;
    int chunk = requestedChunk.value_or(0);
    if (chunk <= 0 || chunk > most) chunk = most;
    chunk = std::max(1, chunk);

    auto statementFor = [](size_t n) {
        std::string sql = "delete from mangas where name in (?";
        for (size_t k = 1; k < n; ++k)
            sql += ",?";
        return sql + ") and (mJLink is null or mJLink in (select value from json_each(?" +
               std::to_string(n + 1) + ")) or name in (select value from json_each(?" +
               std::to_string(n + 2) + ")))";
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
        del->bindNoCopy(static_cast<int>(n + 1), linksJson);
        del->bindNoCopy(static_cast<int>(n + 2), unlinkedJson);
        del->exec();
        del->reset();
    }
}

} // namespace

bool IndexStore::hasTextIndex(SQLite::Database& db) {
    try {
        return db.tableExists(kTextIndexTableName);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool IndexStore::addTextIndex(SQLite::Database& db) {
    try {
        if (!db.tableExists(kIndexTableName)) return false;
        if (db.tableExists(kTextIndexTableName)) return true;
        // A savepoint of its own: a failure takes back only the index, inside or outside a transaction.
        db.exec("savepoint text_index");
        try {
            for (const char* sql : kTextIndexSql)
                db.exec(sql);
            db.exec("release text_index");
            return true;
        } catch (const SQLite::Exception&) {
            db.exec("rollback to text_index");
            db.exec("release text_index");
            throw;
        }
    } catch (const SQLite::Exception& e) {
        platform::log(kTextIndexFailedLog, e.what());
        return false;
    }
}

bool IndexStore::addTextIndex(const std::string& website) {
    auto path = pathOf(website);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return false;
    auto db = open(website);
    return db && addTextIndex(*db);
}

std::string IndexStore::fileName(const std::string& website) {
    return platform::safePathComponent(website) + ".db";
}

std::optional<std::string> IndexStore::pathOf(const std::optional<std::string>& website) {
    if (!website || website->empty()) return std::nullopt;
    return ComicFileManager::getIndexStoreSavedPath(fileName(*website));
}

IndexStore::Database IndexStore::open(const std::optional<std::string>& website) {
    auto path = pathOf(website);
    if (!path) {
        platform::log(kOpenFailedLog, "(null).db");
        return nullptr;
    }
    try {
        return std::make_shared<SQLite::Database>(*path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                  kBusyTimeoutMs);
    } catch (const std::exception&) {
        platform::log(kOpenFailedLog, fileName(*website).c_str());
        return nullptr;
    }
}

IndexStore::Database IndexStore::openReadOnly(const std::optional<std::string>& website) {
    auto path = pathOf(website);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return nullptr;
    try {
        return std::make_shared<SQLite::Database>(*path, SQLite::OPEN_READONLY, kBusyTimeoutMs);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool IndexStore::hasTable(const Database& db) {
    if (!db) return false;
    try {
        return db->tableExists(kIndexTableName);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

int IndexStore::count(const Database& db) {
    if (!db) return 0;
    try {
        SQLite::Statement query(*db, kCountSql);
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

void IndexStore::createTable(SQLite::Database& db) {
    if (!tableCreated(db)) platform::logLine(kCreateTableFailedLog);
}

IndexStore::BuildOutcome IndexStore::buildFromFeed(SQLite::Database& db, std::string_view gzipBytes,
                                                   const std::function<void()>& alongsideCommit,
                                                   uint64_t maxRows) {
    std::exception_ptr failure;
    bool tableMade = true;
    std::optional<SQLite::Transaction> transaction;
    std::optional<SQLite::Statement> insert; // declared after the transaction: finalized before it ends
    try {
        transaction.emplace(db);
        tableMade = tableCreated(db);
        dropTextIndex(db);
        insert.emplace(db, kInsertMangaSql);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    uint64_t count = 0;
    auto store = [&](std::span<const FeedRow> rows) {
        if ((count += rows.size()) > maxRows) throw TooManyRows();
        // After a failure the feed is still read to its end: whether it is a feed decides what is logged.
        if (failure) return;
        try {
            for (const FeedRow& row : rows)
                insertRow(*insert, textsOf(row), row.rateCount(), row.isOn());
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    };
    IndexFeedReader::Outcome outcome = IndexFeedReader::Outcome::Refused;
    try {
        outcome = IndexFeedReader::read(gzipBytes, platform::inflateOutputCap(), store);
    } catch (const TooManyRows&) {
        platform::log(kTooManyRowsLog, static_cast<int>(maxRows));
        insert = std::nullopt;
        transaction = std::nullopt; // rolls back
        return BuildOutcome::Failed;
    } catch (const std::exception&) {
        // Out of memory while taking the rows: nothing of the feed is stored.
        insert = std::nullopt;
        transaction = std::nullopt;
        logInsertFailure(std::current_exception());
        return BuildOutcome::Failed;
    }
    if (outcome == IndexFeedReader::Outcome::Refused) return BuildOutcome::Refused;

    // The caller's work (the feed cache) and the commit each wait on the disk, so they do it side by
    // side. What is logged comes in the document path's order: the caller's, the table, the inserts.
    std::future<void> aside = runAside(alongsideCommit);
    if (!failure) {
        try {
            insert = std::nullopt;
            IndexStore::addTextIndex(db);
            transaction->commit();
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    if (aside.valid()) aside.get();
    if (!tableMade) platform::logLine(kCreateTableFailedLog);
    if (!failure) return BuildOutcome::Stored;
    insert = std::nullopt;
    transaction = std::nullopt; // rolls back
    logInsertFailure(failure);
    return BuildOutcome::Failed;
}

bool IndexStore::insertAll(const Database& db, const std::shared_ptr<IndexItemJson>& json, uint64_t maxRows) {
    if (!db) return false;
    if (json && json->countOfIndexItems() > maxRows) {
        platform::log(kTooManyRowsLog, static_cast<int>(maxRows));
        return false;
    }
    createTable(*db);
    if (!json) return false;
    try {
        SQLite::Transaction transaction(*db);
        dropTextIndex(*db);
        insertRows(*db, *json);
        addTextIndex(*db);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // The transaction's destructor has rolled back; nothing of the feed is stored.
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
        return false;
    }
}

IndexStore::UpdateOutcome IndexStore::update(const Database& db, const std::shared_ptr<IndexItemJson>& json,
                                             std::optional<int> deleteChunk, uint64_t maxRows) {
    if (!db) return UpdateOutcome::OpenFailed;
    if (json && json->countOfIndexItems() > maxRows) {
        platform::log(kTooManyRowsLog, static_cast<int>(maxRows));
        return UpdateOutcome::TooManyRows;
    }
    // An empty index waits for its full build.
    if (!json || json->countOfIndexItems() == 0 || count(db) == 0) return UpdateOutcome::LeftAlone;
    createTable(*db);
    try {
        SQLite::Transaction transaction(*db);
        addTextIndex(*db);
        try {
            deleteNames(*db, *json, deleteChunk);
        } catch (const std::exception& e) {
            // Inserting after a failed delete would double the rows; the next feed covers these days.
            platform::log(kDeleteExceptionLog, exceptionName(e), e.what());
            return UpdateOutcome::DeleteFailed;
        }
        insertRows(*db, *json);
        transaction.commit();
        return UpdateOutcome::Updated;
    } catch (const std::exception& e) {
        platform::log(kInsertExceptionLog, exceptionName(e), e.what());
        return UpdateOutcome::InsertFailed;
    }
}

IndexStore::UpdateOutcome IndexStore::updateFromFeed(const Database& db, std::string_view gzipBytes,
                                                     const RowsSeen& seen, uint64_t maxRows) {
    // Only an index that holds rows takes an update: an empty one waits for its full build.
    const bool storing = db && count(db) > 0;
    std::exception_ptr failure;
    std::optional<SQLite::Transaction> transaction;
    std::optional<SQLite::Statement> insert; // declared after the transaction: finalized before it ends
    int64_t last = 0;
    uint64_t rows = 0;
    bool textIndexDropped = false;
    if (storing) {
        try {
            transaction.emplace(*db);
            addTextIndex(*db);
            last = db->execAndGet("select coalesce(max(rowid), 0) from mangas").getInt64();
            insert.emplace(*db, kInsertMangaSql);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    auto take = [&](std::span<const FeedRow> run) {
        if ((rows += run.size()) > maxRows) throw TooManyRows();
        if (seen) seen(run);
        if (!storing || failure) return;
        try {
            if (!textIndexDropped && rows > kRowsKeptInStep) {
                dropTextIndex(*db);
                textIndexDropped = true;
            }
            for (const FeedRow& row : run)
                insertRow(*insert, textsOf(row), row.rateCount(), row.isOn());
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    };
    IndexFeedReader::Outcome outcome = IndexFeedReader::Outcome::Refused;
    try {
        outcome = IndexFeedReader::read(gzipBytes, platform::inflateOutputCap(), take);
    } catch (const TooManyRows&) {
        platform::log(kTooManyRowsLog, static_cast<int>(maxRows));
        return UpdateOutcome::TooManyRows; // the transaction rolls back as it goes
    } catch (const std::exception&) {
        // Out of memory while taking the rows: nothing of the feed is stored.
        insert = std::nullopt;
        transaction = std::nullopt;
        logInsertFailure(std::current_exception());
        return UpdateOutcome::InsertFailed;
    }
    if (outcome == IndexFeedReader::Outcome::Refused) return UpdateOutcome::Refused;
    if (!db) return UpdateOutcome::OpenFailed;
    if (!storing || rows == 0) return UpdateOutcome::LeftAlone;
    if (!failure) {
        try {
            insert = std::nullopt;
            SQLite::Statement replaced(*db, kDeleteReplacedSql);
            replaced.bind(1, last);
            replaced.exec();
        } catch (const std::exception& e) {
            // Every row stays as it was: the transaction rolls back.
            platform::log(kDeleteExceptionLog, exceptionName(e), e.what());
            return UpdateOutcome::DeleteFailed;
        }
        try {
            if (textIndexDropped) addTextIndex(*db);
            transaction->commit();
            return UpdateOutcome::Updated;
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    insert = std::nullopt;
    transaction = std::nullopt; // rolls back
    logInsertFailure(failure);
    return UpdateOutcome::InsertFailed;
}

bool IndexStore::rollBackFailedWrite(const std::string& website) {
    auto path = pathOf(website);
    if (!path) return true;
    const std::string journal = *path + "-journal";
    std::error_code ec;
    if (!fs::exists(journal, ec)) return true;
    try {
        SQLite::Database db(*path, SQLite::OPEN_READWRITE, kBusyTimeoutMs);
        db.execAndGet("select count(*) from sqlite_master");
    } catch (const std::exception& e) {
        platform::log(kRollBackFailedLog, path->c_str(), e.what());
    }
    return !fs::exists(journal, ec);
}

bool IndexStore::remove(const std::string& website) {
    auto path = pathOf(website);
    if (!path) return false;
    std::error_code ec;
    const bool removed = fs::remove(*path, ec);
    if (ec) platform::log(kRemoveFailedLog, path->c_str(), ec.message().c_str());
    std::error_code journalError;
    fs::remove(*path + "-journal", journalError);
    return removed;
}
