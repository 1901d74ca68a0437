#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Classes/Model/IndexFeedReader.h"

class IndexItemJson;
namespace SQLite {
class Database;
}

// A website's index database: one SQLite file per website, one table "mangas" of comic rows. Only
// storage lives here: no HTTP, no screen, no queue. Callers serialise the writes (the application runs
// every write on its index queue); a connection is used by one thread at a time.
class IndexStore final {
public:
    IndexStore() = delete;

    // One connection; dropping the last handle closes it.
    using Database = std::shared_ptr<SQLite::Database>;

    static constexpr const char* kIndexTableName = "mangas";
    static constexpr const char* kCreateMangasTableSql =
        "create table mangas (name text, author text, cover text, latest text, mJLink text, r text, rn "
        "integer, isOn boolean, genres text)";
    static constexpr const char* kInsertMangaSql = "insert into mangas (name, author, cover, latest, mJLink, "
                                                   "r, rn, isOn, genres) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    static constexpr const char* kCountSql = "SELECT COUNT(*) FROM mangas";
    static constexpr int kBusyTimeoutMs = 5000;
    // Rows a feed may hold: a website has thousands of comics; a feed past this is refused whole, whatever
    // path its rows take into the table.
    static constexpr uint64_t kMaxFeedRows = 1000000;

    // The text index: trigrams of every row's name and author, so a search for a text of three
    // characters or more reads the few rows holding its trigrams instead of the whole table. It holds
    // no copy of the texts (they are read from "mangas") and triggers on "mangas" keep it in step with
    // every insert, delete and update, whoever writes.
    static constexpr const char* kTextIndexTableName = "mangas_text";

    // "%@.db" with the website's name made safe as one file name.
    static std::string fileName(const std::string& website);
    // The file of the website's index; nothing for an absent or empty name.
    static std::optional<std::string> pathOf(const std::optional<std::string>& website);

    // A read-write connection, the file created empty when missing; nullptr, after logging "%@ open
    // failed", when it cannot be opened or there is no name.
    static Database open(const std::optional<std::string>& website);
    // A read-only connection for queries; nullptr when the file does not exist (none is made) or cannot
    // be read.
    static Database openReadOnly(const std::optional<std::string>& website);

    static bool hasTable(const Database& db);
    // Rows of "mangas" (logging "total %d" when there are some); 0 for no table or no database.
    static int count(const Database& db);
    // Creates the table; logs "create table failed or table existed" when that fails.
    static void createTable(SQLite::Database& db);

    // Whether the database carries the text index.
    static bool hasTextIndex(SQLite::Database& db);
    // Adds the text index, over the rows already stored, when the database has the table and lacks the
    // index. Runs inside the caller's transaction when there is one; a failure leaves the database as
    // it was (searches then read the table). True when the index is there afterwards.
    static bool addTextIndex(SQLite::Database& db);
    // The same for a website's index file, in a transaction of its own: for files written before the
    // text index existed. Run it where the index writes are serialised.
    static bool addTextIndex(const std::string& website);

    enum class BuildOutcome {
        // Every row the table accepts is committed.
        Stored,
        // The feed was read but the rows could not be committed (or it holds more than `maxRows`);
        // nothing of it is stored.
        Failed,
        // The bytes are no feed (the reader logged why); nothing of them is stored.
        Refused,
    };
    // The full build straight from the feed's gzip bytes: rows are inserted while the reader still
    // parses, in one transaction that only a whole, readable feed commits, the table made inside it.
    // `alongsideCommit` runs (on a thread of its own when one can start) while the commit waits on the
    // disk, for a feed that is not refused; it is done before this returns.
    // A feed of more than `maxRows` rows is refused with a log line: Failed, nothing stored.
    static BuildOutcome buildFromFeed(SQLite::Database& db, std::string_view gzipBytes,
                                      const std::function<void()>& alongsideCommit = {},
                                      uint64_t maxRows = kMaxFeedRows);

    // Creates the table when missing and inserts every entry of the document in one transaction. True
    // when the transaction committed; a document of more than `maxRows` rows is refused with a log line.
    static bool insertAll(const Database& db, const std::shared_ptr<IndexItemJson>& json,
                          uint64_t maxRows = kMaxFeedRows);

    enum class UpdateOutcome {
        // The named rows were replaced and the new ones added.
        Updated,
        // Nothing to do: no rows in the feed, or an empty index that waits for its full build.
        LeftAlone,
        // No connection.
        OpenFailed,
        // A delete failed; every row is as it was.
        DeleteFailed,
        // The inserts failed; the transaction was rolled back.
        InsertFailed,
        // The feed holds more rows than its bound; nothing of it is stored.
        TooManyRows,
        // The bytes are no feed (the reader logged why); nothing of them is stored.
        Refused,
    };
    // Deletes the rows of every name the feed carries, except another comic of the same name (a link
    // of its own that the feed does not carry), in statements of at most `deleteChunk` names (nothing:
    // the connection's parameter limit), and inserts the feed's rows, in one transaction. A document of
    // more than `maxRows` rows is refused with a log line.
    static UpdateOutcome update(const Database& db, const std::shared_ptr<IndexItemJson>& json,
                                std::optional<int> deleteChunk = std::nullopt,
                                uint64_t maxRows = kMaxFeedRows);

    // The same update straight from the feed's gzip bytes, a run of rows at a time, so that no document of
    // the whole feed is held: in one transaction the feed's rows go in behind the stored ones, then the
    // stored rows they replace are deleted by the same rule. `seen` is handed every row as it is read,
    // whether the index takes them or not (an empty index, or none that opens, is left alone).
    using RowsSeen = std::function<void(std::span<const IndexFeedReader::Row>)>;
    // A feed of more than `maxRows` rows is refused with a log line (TooManyRows), nothing stored.
    static UpdateOutcome updateFromFeed(const Database& db, std::string_view gzipBytes, const RowsSeen& seen,
                                        uint64_t maxRows = kMaxFeedRows);

    // After a failed write, once its connection is closed: a failure while the engine wrote pages (a full
    // disk) can leave the transaction's journal and the pages it added in place until a connection next
    // reads the file. A fresh connection reads it now, which rolls the journal back: the file is as before
    // the write and the space is free again. True when no journal is left.
    static bool rollBackFailedWrite(const std::string& website);

    // Deletes the website's file and its journal. True when the file was removed.
    static bool remove(const std::string& website);
};
