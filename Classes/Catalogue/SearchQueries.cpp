#include "Classes/Catalogue/SearchQueries.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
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
        SQLite::Statement query(*db, std::string("SELECT ") + kItemColumns +
                                         " FROM mangas WHERE name LIKE ?1 OR author LIKE ?1");
        query.bind(1, "%" + std::string(text) + "%");
        while (query.executeStep())
            out.push_back(itemFromRow(query, website));
        return true;
    } catch (const std::exception& e) {
        logFailure(website, e);
        return false;
    }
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
