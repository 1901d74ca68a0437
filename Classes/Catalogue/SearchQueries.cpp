#include "Classes/Catalogue/SearchQueries.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/CaseFold.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kOpenFailedLog = "index of %@ cannot be read: %@";
// Columns as read into SearchItem, in this order.
constexpr const char* kItemColumns = "name, author, cover, latest, mJLink, isOn";
constexpr const char* kAdvancedColumns = "name, author, cover, latest, mJLink, isOn, rn";

// The current row of a query, read through SQLite's own calls: a search reads a few columns of up to every
// row of the table, so no handle is made per read.
class RowColumns {
public:
    explicit RowColumns(sqlite3_stmt* statement) : m_statement(statement) {}

    // Valid until the next step; nothing for a NULL.
    std::optional<std::string_view> text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        if (!text) {
            if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) return std::nullopt;
            throw std::bad_alloc(); // the text could not be converted
        }
        return std::string_view(reinterpret_cast<const char*>(text),
                                static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
    }
    std::optional<int64_t> integer(int column) const {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(m_statement, column);
    }

private:
    sqlite3_stmt* m_statement;
};

// A statement whose rows are read as RowColumns (SQLiteCpp's statement keeps its handle to itself).
class RowQuery {
public:
    RowQuery(SQLite::Database& db, const std::string& sql) : m_db(db.getHandle()) {
        check(sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &m_statement, nullptr));
    }
    ~RowQuery() { sqlite3_finalize(m_statement); }
    RowQuery(const RowQuery&) = delete;
    RowQuery& operator=(const RowQuery&) = delete;

    void bind(int index, std::string_view text) {
        check(
            sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind(int index, int64_t value) { check(sqlite3_bind_int64(m_statement, index, value)); }
    // True with a row to read, false past the last.
    bool step() {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) throw SQLite::Exception(m_db, result);
        return false;
    }
    void reset() { sqlite3_reset(m_statement); }
    RowColumns row() const { return RowColumns(m_statement); }

private:
    void check(int result) const {
        if (result != SQLITE_OK) throw SQLite::Exception(m_db, result);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

std::optional<std::string> textColumn(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    const char* text = column.getText();
    return std::string(text, static_cast<size_t>(column.getBytes()));
}

// The rows of a query kept as their texts, one buffer for all that starts with the website's name, until
// the query is done; then they become items sharing that buffer. The first six columns of a row are
// kItemColumns.
class RowTexts {
public:
    static constexpr int kTexts = 5; // name, author, cover, latest, mJLink

    struct Row {
        uint64_t start; // of its texts in the buffer, one after the other
        uint32_t sizes[kTexts];
        uint8_t nulls;             // bit i: text i is NULL
        int8_t isOn;               // -1: NULL
        std::optional<size_t> key; // SearchRanking::prefixLength, for a ranked search
        int64_t rn;                // for an advanced search
    };

    explicit RowTexts(std::string_view website)
        : m_bytes(website), m_siteSize(static_cast<uint32_t>(website.size())) {}

    Row& add(const RowColumns& columns) {
        Row row{m_bytes.size(), {}, 0, -1, std::nullopt, 0};
        for (int i = 0; i < kTexts; ++i) {
            const auto text = columns.text(i);
            if (!text) {
                row.nulls |= static_cast<uint8_t>(1u << i);
                continue;
            }
            // SQLite keeps a text under 1 GB.
            row.sizes[i] = static_cast<uint32_t>(text->size());
            m_bytes.append(*text);
        }
        if (const auto isOn = columns.integer(kTexts)) row.isOn = *isOn != 0 ? 1 : 0;
        return m_rows.emplace_back(row);
    }
    const std::vector<Row>& rows() const { return m_rows; }

    // Lets go of the rows without a ranking key and their texts, so the items made later do not keep them.
    void keepKeyedRows() {
        uint64_t to = m_siteSize;
        size_t kept = 0;
        for (auto& row : m_rows) {
            if (!row.key) continue;
            uint64_t size = 0;
            for (const uint32_t textSize : row.sizes)
                size += textSize;
            if (row.start != to) std::memmove(m_bytes.data() + to, m_bytes.data() + row.start, size);
            row.start = to;
            to += size;
            m_rows[kept++] = row;
        }
        m_rows.resize(kept);
        m_bytes.resize(to);
    }

    // The buffer handed to the items; once, after the last row is added.
    SearchItem::Block share() {
        m_bytes.shrink_to_fit();
        return std::make_shared<const std::string>(std::move(m_bytes));
    }

    // The item of a row, given the shared buffer.
    SearchItem item(const SearchItem::Block& block, const Row& row) const {
        static constexpr SearchItem::Field kFieldOfText[kTexts] = {
            SearchItem::Name, SearchItem::Author, SearchItem::Cover, SearchItem::Latest, SearchItem::MJLink};
        SearchItem::Spans spans{};
        spans[SearchItem::Site] = {0, m_siteSize, true}; // the buffer's first bytes
        uint64_t at = row.start;
        for (int i = 0; i < kTexts; ++i) {
            if (row.nulls & (1u << i)) continue;
            spans[kFieldOfText[i]] = {at, row.sizes[i], true};
            at += row.sizes[i];
        }
        SearchItem made(block, spans);
        if (row.isOn >= 0) made.setIsOn(row.isOn != 0);
        made.setRn(row.rn);
        return made;
    }

    // Every row as an item, in the order added.
    std::vector<SearchItem> items() {
        std::vector<SearchItem> made;
        made.reserve(m_rows.size());
        const auto block = share();
        for (const auto& row : m_rows)
            made.push_back(item(block, row));
        return made;
    }

private:
    std::string m_bytes;
    uint32_t m_siteSize;
    std::vector<Row> m_rows;
};

// The LIKE pattern that finds `text` anywhere in a column. Appended piece by piece: GCC 12 at -O3 takes
// "%" + text for an overlapping copy (-Wrestrict).
std::string anywherePattern(std::string_view text) {
    std::string pattern = "%";
    return pattern.append(text).append("%");
}

void logFailure(const std::string& website, const std::exception& e) {
    platform::log(SearchQueries::kQueryFailedLog, website.c_str(), e.what());
}

// Byte offsets of the code points of well-formed UTF-8 without NUL, and the end; nothing otherwise.
std::optional<std::vector<size_t>> codePointStarts(std::string_view text) {
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead == 0             ? 0
                        : lead < 0x80         ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        starts.push_back(i);
        i += length;
    }
    starts.push_back(text.size());
    return starts;
}

// The text index's query for rows that can match LIKE "%text%": every trigram of every stretch of three
// code points or more between the wildcards, all required. Nothing when the text has no such stretch
// (every row is a candidate) or is not plain UTF-8: the table is scanned then.
std::optional<std::string> trigramQuery(std::string_view text) {
    const auto starts = codePointStarts(text);
    if (!starts) return std::nullopt;
    std::set<std::string_view> trigrams;
    size_t runStart = 0; // index into starts
    for (size_t k = 0; k + 1 <= starts->size(); ++k) {
        const bool end = k + 1 == starts->size();
        const bool wildcard = !end && (text[(*starts)[k]] == '%' || text[(*starts)[k]] == '_');
        if (!end && !wildcard) continue;
        for (size_t first = runStart; first + 3 <= k; ++first)
            trigrams.insert(text.substr((*starts)[first], (*starts)[first + 3] - (*starts)[first]));
        runStart = k + 1;
    }
    if (trigrams.empty()) return std::nullopt;
    std::string query;
    for (const auto trigram : trigrams) {
        if (!query.empty()) query += " AND ";
        query += '"';
        for (const char c : trigram)
            query += c == '"' ? std::string("\"\"") : std::string(1, c);
        query += '"';
    }
    return query;
}

// Each row read through the text index costs a seek where the scan reads on: past about a fifth of the
// table the scan is the faster way to the same rows. The rows the text index gives, in table order,
// when they are fewer than that bound; nothing otherwise (reading stops at the bound).
std::optional<std::vector<int64_t>> fewCandidates(SQLite::Database& db, const std::string& trigrams) {
    SQLite::Statement last(db, "SELECT max(rowid) FROM mangas");
    const int64_t rows = last.executeStep() ? last.getColumn(0).getInt64() : 0;
    const int64_t bound = rows / 5 + 1;
    SQLite::Statement candidates(db, "SELECT rowid FROM mangas_text WHERE mangas_text MATCH ?1 LIMIT ?2");
    candidates.bind(1, trigrams);
    candidates.bind(2, bound);
    std::vector<int64_t> found;
    while (candidates.executeStep())
        found.push_back(candidates.getColumn(0).getInt64());
    if (static_cast<int64_t>(found.size()) >= bound) return std::nullopt;
    std::sort(found.begin(), found.end());
    return found;
}

// Every statement of one search in one read transaction: the file is locked and checked for changes
// once, not at each statement (nor at each row read by its rowid).
class ReadTransaction {
public:
    explicit ReadTransaction(SQLite::Database& db) : m_db(db) { m_db.exec("BEGIN"); }
    ~ReadTransaction() {
        try {
            m_db.exec("COMMIT");
        } catch (const std::exception&) {
            // Left in its transaction, the connection is closed instead of kept.
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SQLite::Database& m_db;
};

// Up to this many rows from the text index are each read by their rowid; more are read by one statement
// that asks the text index again.
constexpr size_t kRowByRowLimit = 256;

// Index files written before the text index get it once, on the index queue, where the writes are
// serialised; searches scan the table until then.
void addTextIndexLater(const std::string& website) {
    // Never destroyed: the index queue may still be finishing one while the process exits.
    static auto* mutex = new std::mutex;
    static auto* pending = new std::set<std::string>;
    {
        std::lock_guard lock(*mutex);
        if (!pending->insert(website).second) return;
    }
    AppDelegate::serialQueue()->async([website] {
        IndexStore::addTextIndex(website);
        std::lock_guard lock(*mutex);
        pending->erase(website);
    });
}

// The file a connection reads: a file put in its place (removed and built again) is another file.
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

constexpr const char* kMapSizeSql = "PRAGMA mmap_size = 1073741824";

// Read-only index connections kept between searches, so a search finds the schema read and the file
// mapped instead of opening each database again. A connection is lent to one user at a time and comes
// back when its last handle is dropped; one whose file was replaced or removed is closed instead.
class ReadConnections {
public:
    static ReadConnections& shared() {
        // Never destroyed: searches on other threads may still hand connections back at exit.
        static auto* connections = new ReadConnections;
        return *connections;
    }

    std::unique_ptr<SQLite::Database> take(const FileIdentity& identity) {
        std::vector<Idle> stale; // closed outside the lock
        std::unique_ptr<SQLite::Database> found;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                if (it->identity.path != identity.path) {
                    ++it;
                } else if (it->identity == identity && !found) {
                    found = std::move(it->db);
                    it = m_idle.erase(it);
                } else if (it->identity != identity) {
                    stale.push_back(std::move(*it));
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
        }
        return found;
    }

    void give(std::unique_ptr<SQLite::Database> db, const FileIdentity& identity) {
        // Only an idle connection is kept: no statement running, no transaction. (The text index keeps
        // statements of its own on the connection, reset between uses.)
        sqlite3* handle = db->getHandle();
        if (!sqlite3_get_autocommit(handle)) return;
        for (sqlite3_stmt* statement = sqlite3_next_stmt(handle, nullptr); statement;
             statement = sqlite3_next_stmt(handle, statement))
            if (sqlite3_stmt_busy(statement)) return;
        std::unique_ptr<SQLite::Database> dropped; // closed outside the lock
        std::lock_guard lock(m_mutex);
        m_idle.push_back({identity, std::move(db)});
        if (m_idle.size() > kKept) {
            dropped = std::move(m_idle.front().db);
            m_idle.erase(m_idle.begin());
        }
    }

private:
    // Enough for every website of a language searched side by side, twice over.
    static constexpr size_t kKept = 16;
    struct Idle {
        FileIdentity identity;
        std::unique_ptr<SQLite::Database> db;
    };
    std::mutex m_mutex;
    std::vector<Idle> m_idle; // least recently returned first
};

SearchQueries::Database lent(std::unique_ptr<SQLite::Database> db, const FileIdentity& identity) {
    return SearchQueries::Database(db.release(), [identity](SQLite::Database* returned) {
        ReadConnections::shared().give(std::unique_ptr<SQLite::Database>(returned), identity);
    });
}

} // namespace

SearchQueries::Database SearchQueries::openIndexReadOnly(const std::string& website) {
    if (website.empty()) return nullptr;
    auto path = ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(website));
    if (!path) return nullptr;
    struct stat file {};
    if (::stat(path->c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return nullptr;
    const FileIdentity identity{*path, file.st_dev, file.st_ino};
    if (auto kept = ReadConnections::shared().take(identity)) return lent(std::move(kept), identity);
    try {
        // Each connection serves one query at a time on one thread: SQLite's per-call locking has
        // nothing to guard.
        auto db = std::make_unique<SQLite::Database>(*path, SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                                     IndexStore::kBusyTimeoutMs);
        // Pages are read where the system's file cache holds them instead of copied in, one read call
        // each.
        db->exec(kMapSizeSql);
        return lent(std::move(db), identity);
    } catch (const std::exception& e) {
        platform::log(kOpenFailedLog, website.c_str(), e.what());
        return nullptr;
    }
}

std::vector<std::string> SearchQueries::filterSources() {
    std::vector<std::string> names;
    auto stored = platform::Preferences::standard().objectForKey(kFilterSourcesKey);
    if (!stored || !stored->asArray()) return names;
    for (const auto& value : *stored->asArray())
        if (const auto* name = value.asString()) names.push_back(*name);
    return names;
}

std::vector<std::string> SearchQueries::searchWebsites(const AppEntrance* configuration,
                                                       const std::optional<std::string>& language) {
    std::vector<std::string> sites;
    if (!configuration || !language) return sites;
    auto names = configuration->websiteNamesByLan(*language);
    if (!names) return sites;
    const auto filtered = filterSources();
    for (auto& name : *names)
        if (std::find(filtered.begin(), filtered.end(), name) == filtered.end())
            sites.push_back(std::move(name));
    return sites;
}

namespace {

// The text search of one website: each row matching LIKE "%text%" handed to onRow, in database order.
template <class OnRow> bool scanText(const std::string& website, std::string_view text, OnRow&& onRow) {
    auto db = SearchQueries::openIndexReadOnly(website);
    if (!db) return false;
    try {
        const ReadTransaction reading(*db);
        // The text index only narrows the rows the LIKE below checks, in table order: the rows found
        // are the table scan's.
        const bool indexed = IndexStore::hasTextIndex(*db);
        if (!indexed && db->tableExists(IndexStore::kIndexTableName)) addTextIndexLater(website);
        auto trigrams = indexed ? trigramQuery(text) : std::nullopt;
        std::optional<std::vector<int64_t>> candidates;
        if (trigrams) candidates = fewCandidates(*db, *trigrams);
        const bool rowByRow = candidates && candidates->size() <= kRowByRowLimit;
        std::string sql = std::string("SELECT ") + kItemColumns + " FROM mangas WHERE ";
        if (rowByRow)
            sql += "rowid = ?2 AND (name LIKE ?1 OR author LIKE ?1)";
        else if (candidates)
            sql += "rowid IN (SELECT rowid FROM mangas_text WHERE mangas_text MATCH ?2) AND (name LIKE ?1 OR "
                   "author LIKE ?1) ORDER BY rowid";
        else
            sql += "name LIKE ?1 OR author LIKE ?1";
        RowQuery query(*db, sql);
        query.bind(1, anywherePattern(text));
        const RowColumns columns = query.row();
        auto readAll = [&] {
            while (query.step())
                onRow(columns);
        };
        if (rowByRow) {
            for (const int64_t rowid : *candidates) {
                query.reset();
                query.bind(2, rowid);
                readAll();
            }
        } else {
            if (candidates) query.bind(2, *trigrams);
            readAll();
        }
        return true;
    } catch (const std::exception& e) {
        logFailure(website, e);
        return false;
    }
}

// Runs search(i) for every website, side by side on threads of their own (inline where no thread can
// start), the first on the calling thread.
template <class Search> void eachWebsite(size_t websites, Search&& search) {
    std::vector<std::future<void>> running;
    for (size_t i = 1; i < websites; ++i) {
        try {
            running.push_back(std::async(std::launch::async, [&search, i] { search(i); }));
        } catch (const std::system_error&) {
            search(i);
        }
    }
    if (websites > 0) search(0);
    for (auto& done : running)
        done.get();
}

template <class T> std::vector<T> concatenated(std::vector<std::vector<T>>& parts) {
    size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<T> all;
    all.reserve(total);
    for (auto& part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(all));
    return all;
}

} // namespace

bool SearchQueries::textSearch(const std::string& website, std::string_view text,
                               std::vector<SearchItem>& out) {
    RowTexts rows(website);
    const bool read = scanText(website, text, [&](const RowColumns& row) { rows.add(row); });
    auto items = rows.items();
    std::move(items.begin(), items.end(), std::back_inserter(out));
    return read;
}

std::vector<SearchItem> SearchQueries::textSearch(const std::vector<std::string>& websites,
                                                  std::string_view text) {
    std::vector<std::vector<SearchItem>> found(websites.size());
    eachWebsite(websites.size(), [&](size_t i) { textSearch(websites[i], text, found[i]); });
    return concatenated(found);
}

std::vector<SearchItem> SearchQueries::rankedTextSearch(const std::vector<std::string>& websites,
                                                        std::string_view text) {
    const std::u32string folded = platform::foldedCodePoints(text);
    // Prefix rows found so far over every website. Past the limit the ranked result is the prefix rows
    // alone, whatever the other websites still find, so other rows are no longer kept.
    std::atomic<size_t> prefixRows{0};
    auto prefixOnly = [&] {
        return prefixRows.load(std::memory_order_relaxed) > SearchRanking::kFullSortLimit;
    };
    std::vector<RowTexts> found;
    found.reserve(websites.size());
    for (const auto& website : websites)
        found.emplace_back(website);
    eachWebsite(websites.size(), [&](size_t i) {
        scanText(websites[i], text, [&](const RowColumns& row) {
            const auto key =
                SearchRanking::prefixLength(row.text(0).value_or(""), row.text(1).value_or(""), folded);
            if (key) prefixRows.fetch_add(1, std::memory_order_relaxed);
            if (key || !prefixOnly()) found[i].add(row).key = key;
        });
    });

    // Past the limit the result is the prefix rows alone: the others read before it was passed go.
    if (prefixOnly())
        for (auto& website : found)
            website.keepKeyedRows();

    // The rows in result order, and which of them are prefix rows (with their keys).
    size_t rows = 0;
    for (const auto& website : found)
        rows += website.rows().size();
    std::vector<std::pair<size_t, const RowTexts::Row*>> kept;
    std::vector<size_t> prefix, rest, lengths;
    kept.reserve(rows);
    prefix.reserve(prefixRows.load());
    lengths.reserve(prefixRows.load());
    if (!prefixOnly()) rest.reserve(rows - prefixRows.load());
    for (size_t i = 0; i < found.size(); ++i) {
        for (const auto& row : found[i].rows()) {
            if (row.key) {
                prefix.push_back(kept.size());
                lengths.push_back(*row.key);
            } else {
                rest.push_back(kept.size());
            }
            kept.emplace_back(i, &row);
        }
    }
    std::vector<SearchItem::Block> blocks;
    for (auto& website : found)
        blocks.push_back(website.share());
    std::vector<SearchItem> result;
    if (kept.size() <= SearchRanking::kFullSortLimit) { // few rows: every row ranked by its key
        result.reserve(kept.size());
        for (const auto& [site, row] : kept)
            result.push_back(found[site].item(blocks[site], *row));
        SearchRanking::rank(result, text);
        return result;
    }
    // Many rows: the prefix rows ranked by their keys, then (when they are few enough) the others in
    // their order; only then made into items.
    std::vector<size_t> order;
    order.reserve(prefixOnly() ? prefix.size() : kept.size());
    for (const size_t index : SearchRanking::prefixOrder(lengths))
        order.push_back(prefix[index]);
    if (!prefixOnly()) order.insert(order.end(), rest.begin(), rest.end());
    result.reserve(order.size());
    for (const size_t index : order) {
        const auto& [site, row] = kept[index];
        SearchItem& made = result.emplace_back(found[site].item(blocks[site], *row));
        if (row->key) made.setLength(static_cast<int64_t>(*row->key));
    }
    return result;
}

SearchQueries::Statement SearchQueries::advancedStatement(std::string_view text,
                                                          const std::vector<std::string>& included,
                                                          const std::vector<std::string>& excluded,
                                                          int64_t sortIndex, int64_t statusIndex,
                                                          GenreMatch match) {
    Statement statement;
    std::vector<std::string> clauses;
    if (!text.empty()) {
        const std::string pattern = anywherePattern(text);
        clauses.emplace_back("(name LIKE ? OR author LIKE ?)");
        statement.values.push_back(pattern);
        statement.values.push_back(pattern);
    }
    for (const auto& genre : included) {
        clauses.emplace_back(match == GenreMatch::Like ? "genres LIKE ?" : "instr(genres, ?)");
        statement.values.push_back(match == GenreMatch::Like ? anywherePattern(genre) : genre);
    }
    for (const auto& genre : excluded) {
        clauses.emplace_back(match == GenreMatch::Like ? "genres NOT LIKE ?" : "NOT instr(genres, ?)");
        statement.values.push_back(match == GenreMatch::Like ? anywherePattern(genre) : genre);
    }
    if (statusIndex == 1) clauses.emplace_back("isOn = 1");
    if (statusIndex == 2) clauses.emplace_back("isOn = 0");

    statement.sql = std::string("SELECT ") + kAdvancedColumns + " FROM mangas";
    for (size_t i = 0; i < clauses.size(); ++i)
        statement.sql += (i == 0 ? " WHERE " : " AND ") + clauses[i];
    if (sortIndex == 0) statement.sql += " ORDER BY rn DESC";
    if (sortIndex == 1) statement.sql += " ORDER BY name";
    return statement;
}

std::vector<SearchItem> SearchQueries::runAdvanced(const std::string& website, const Statement& statement) {
    auto db = openIndexReadOnly(website);
    if (!db) return {};
    try {
        RowQuery query(*db, statement.sql);
        for (size_t i = 0; i < statement.values.size(); ++i)
            query.bind(static_cast<int>(i + 1), statement.values[i]);
        RowTexts rows(website);
        const RowColumns columns = query.row();
        while (query.step())
            rows.add(columns).rn = columns.integer(6).value_or(0);
        return rows.items();
    } catch (const std::exception& e) {
        logFailure(website, e);
        return {};
    }
}

std::optional<SearchQueries::NamesAndAuthors> SearchQueries::namesAndAuthors(const std::string& website) {
    auto db = openIndexReadOnly(website);
    if (!db) return std::nullopt;
    try {
        NamesAndAuthors result;
        SQLite::Statement query(*db, "SELECT name, author FROM mangas");
        while (query.executeStep()) {
            if (auto name = textColumn(query.getColumn(0))) result.names.push_back(std::move(*name));
            if (auto author = textColumn(query.getColumn(1))) result.authors.push_back(std::move(*author));
        }
        return result;
    } catch (const std::exception& e) {
        logFailure(website, e);
        return std::nullopt;
    }
}

std::vector<SearchItem> SearchQueries::relatedRows(const std::string& website, const std::string& name,
                                                   const std::optional<std::string>& author) {
    auto db = openIndexReadOnly(website);
    if (!db) return {};
    const bool withAuthor = author && !author->empty();
    try {
        RowQuery query(*db, std::string("SELECT ") + kItemColumns + " FROM mangas WHERE name LIKE ?1" +
                                (withAuthor ? " OR author LIKE ?2" : ""));
        query.bind(1, name + "%");
        if (withAuthor) query.bind(2, *author);
        RowTexts rows(website);
        const RowColumns columns = query.row();
        while (query.step())
            rows.add(columns);
        return rows.items();
    } catch (const std::exception& e) {
        logFailure(website, e);
        return {};
    }
}
