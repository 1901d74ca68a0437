#include "Classes/Catalogue/SearchQueries.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kOpenFailedLog = "index of %@ cannot be read: %@";
// Columns as read into SearchItem, in this order.
constexpr const char* kItemColumns = "name, author, cover, latest, mJLink, isOn";
constexpr const char* kAdvancedColumns = "name, author, cover, latest, mJLink, isOn, rn";

std::optional<std::string> textColumn(SQLite::Statement& query, int index) {
    const auto column = query.getColumn(index);
    if (column.isNull()) return std::nullopt;
    return column.getString();
}

// The first six columns are kItemColumns.
SearchItem itemFromRow(SQLite::Statement& query, const std::string& website) {
    SearchItem item;
    item.setName(textColumn(query, 0));
    item.setAuthor(textColumn(query, 1));
    item.setCover(textColumn(query, 2));
    item.setLatest(textColumn(query, 3));
    item.setMJLink(textColumn(query, 4));
    const auto isOn = query.getColumn(5);
    if (!isOn.isNull()) item.setIsOn(isOn.getInt64() != 0);
    item.setSite(website);
    return item;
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
// table the scan is the faster way to the same rows. Counting stops at that bound.
bool fewCandidates(SQLite::Database& db, const std::string& trigrams) {
    SQLite::Statement last(db, "SELECT max(rowid) FROM mangas");
    const int64_t rows = last.executeStep() ? last.getColumn(0).getInt64() : 0;
    const int64_t bound = rows / 5 + 1;
    SQLite::Statement count(db,
                            "SELECT count(*) FROM (SELECT rowid FROM mangas_text WHERE mangas_text MATCH ?1 "
                            "LIMIT ?2)");
    count.bind(1, trigrams);
    count.bind(2, bound);
    return count.executeStep() && count.getColumn(0).getInt64() < bound;
}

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

} // namespace

SearchQueries::Database SearchQueries::openIndexReadOnly(const std::string& website) {
    if (website.empty()) return nullptr;
    auto path = ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(website));
    if (!path) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return nullptr;
    try {
        // Each connection serves one query on one thread: SQLite's per-call locking has nothing to guard.
        return std::make_shared<SQLite::Database>(*path, SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                                  IndexStore::kBusyTimeoutMs);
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

bool SearchQueries::textSearch(const std::string& website, std::string_view text,
                               std::vector<SearchItem>& out) {
    auto db = openIndexReadOnly(website);
    if (!db) return false;
    try {
        // The text index only narrows the rows the LIKE below checks, in table order: the rows found
        // are the table scan's.
        const bool indexed = IndexStore::hasTextIndex(*db);
        if (!indexed && db->tableExists(IndexStore::kIndexTableName)) addTextIndexLater(website);
        auto trigrams = indexed ? trigramQuery(text) : std::nullopt;
        if (trigrams && !fewCandidates(*db, *trigrams)) trigrams.reset();
        std::string sql = std::string("SELECT ") + kItemColumns + " FROM mangas WHERE ";
        if (trigrams)
            sql += "rowid IN (SELECT rowid FROM mangas_text WHERE mangas_text MATCH ?2) AND (name LIKE ?1 OR "
                   "author LIKE ?1) ORDER BY rowid";
        else
            sql += "name LIKE ?1 OR author LIKE ?1";
        SQLite::Statement query(*db, sql);
        query.bind(1, "%" + std::string(text) + "%");
        if (trigrams) query.bind(2, *trigrams);
        while (query.executeStep())
            out.push_back(itemFromRow(query, website));
        return true;
    } catch (const std::exception& e) {
        logFailure(website, e);
        return false;
    }
}

std::vector<SearchItem> SearchQueries::textSearch(const std::vector<std::string>& websites,
                                                  std::string_view text) {
    std::vector<std::vector<SearchItem>> found(websites.size());
    std::vector<std::future<void>> running;
    for (size_t i = 1; i < websites.size(); ++i) {
        auto search = [&, i] { textSearch(websites[i], text, found[i]); };
        try {
            running.push_back(std::async(std::launch::async, search));
        } catch (const std::system_error&) {
            search();
        }
    }
    if (!websites.empty()) textSearch(websites[0], text, found[0]);
    for (auto& search : running)
        search.get();
    std::vector<SearchItem> rows;
    size_t total = 0;
    for (const auto& site : found)
        total += site.size();
    rows.reserve(total);
    for (auto& site : found)
        std::move(site.begin(), site.end(), std::back_inserter(rows));
    return rows;
}

SearchQueries::Statement SearchQueries::advancedStatement(std::string_view text,
                                                          const std::vector<std::string>& included,
                                                          const std::vector<std::string>& excluded,
                                                          int64_t sortIndex, int64_t statusIndex,
                                                          GenreMatch match) {
    Statement statement;
    std::vector<std::string> clauses;
    if (!text.empty()) {
        const std::string pattern = "%" + std::string(text) + "%";
        clauses.emplace_back("(name LIKE ? OR author LIKE ?)");
        statement.values.push_back(pattern);
        statement.values.push_back(pattern);
    }
    for (const auto& genre : included) {
        clauses.emplace_back(match == GenreMatch::Like ? "genres LIKE ?" : "instr(genres, ?)");
        statement.values.push_back(match == GenreMatch::Like ? "%" + genre + "%" : genre);
    }
    for (const auto& genre : excluded) {
        clauses.emplace_back(match == GenreMatch::Like ? "genres NOT LIKE ?" : "NOT instr(genres, ?)");
        statement.values.push_back(match == GenreMatch::Like ? "%" + genre + "%" : genre);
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
    std::vector<SearchItem> rows;
    auto db = openIndexReadOnly(website);
    if (!db) return rows;
    try {
        SQLite::Statement query(*db, statement.sql);
        for (size_t i = 0; i < statement.values.size(); ++i)
            query.bind(static_cast<int>(i + 1), statement.values[i]);
        while (query.executeStep()) {
            SearchItem item = itemFromRow(query, website);
            item.setRn(query.getColumn(6).getInt64());
            rows.push_back(std::move(item));
        }
    } catch (const std::exception& e) {
        logFailure(website, e);
        rows.clear();
    }
    return rows;
}

std::optional<SearchQueries::NamesAndAuthors> SearchQueries::namesAndAuthors(const std::string& website) {
    auto db = openIndexReadOnly(website);
    if (!db) return std::nullopt;
    try {
        NamesAndAuthors result;
        SQLite::Statement query(*db, "SELECT name, author FROM mangas");
        while (query.executeStep()) {
            if (auto name = textColumn(query, 0)) result.names.push_back(std::move(*name));
            if (auto author = textColumn(query, 1)) result.authors.push_back(std::move(*author));
        }
        return result;
    } catch (const std::exception& e) {
        logFailure(website, e);
        return std::nullopt;
    }
}

std::vector<SearchItem> SearchQueries::relatedRows(const std::string& website, const std::string& name,
                                                   const std::optional<std::string>& author) {
    std::vector<SearchItem> rows;
    auto db = openIndexReadOnly(website);
    if (!db) return rows;
    const bool withAuthor = author && !author->empty();
    try {
        SQLite::Statement query(*db, std::string("SELECT ") + kItemColumns +
                                         " FROM mangas WHERE name LIKE ?1" +
                                         (withAuthor ? " OR author LIKE ?2" : ""));
        query.bind(1, name + "%");
        if (withAuthor) query.bind(2, *author);
        while (query.executeStep())
            rows.push_back(itemFromRow(query, website));
    } catch (const std::exception& e) {
        logFailure(website, e);
        rows.clear();
    }
    return rows;
}
