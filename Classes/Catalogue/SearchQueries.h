#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/SearchItem.h"

class AppEntrance;
namespace SQLite {
class Database;
}

// The read side of the per-website index databases for search, advanced search, suggestions and
// related comics. Every statement names its columns and binds every text it is given (the user's words,
// genre names from the tag list, names from the feeds), so no text can change a statement; "%" and "_"
// in a searched text keep their LIKE meaning. A database is opened read-only and only when its file
// exists: a query never creates one. A failing query is logged with the website and SQLite's text and
// gives no rows.
class SearchQueries final {
public:
    using Database = std::shared_ptr<SQLite::Database>;

    // A read-only connection with the index's busy timeout, for use on one thread; nullptr when the
    // website has no index file or it cannot be opened. Dropped, it is kept for a later call while its
    // file is the same file (not removed or built again in its place).
    static Database openIndexReadOnly(const std::string& website);

    // The preference "filterSources": websites the user left out of search.
    static std::vector<std::string> filterSources();
    // The websites of the language in configuration order, less the filtered ones.
    static std::vector<std::string> searchWebsites(const AppEntrance* configuration,
                                                   const std::optional<std::string>& language);

    // Rows whose name or author holds the text (LIKE "%text%"), `site` = the website, `rn` 0; appended
    // to `out` in database order. False when the database is missing or the query failed.
    static bool textSearch(const std::string& website, std::string_view text, std::vector<SearchItem>& out);

    // textSearch over the websites side by side, one connection and thread each (inline where no thread
    // can start); the rows of each website in the websites' order, as one after the other would give.
    static std::vector<SearchItem> textSearch(const std::vector<std::string>& websites,
                                              std::string_view text);

    // The whole text search: textSearch over the websites, then ranked as SearchRanking::rank ranks it,
    // with the same rows in the same order. Once the rows whose name or author begins with the text are
    // more than SearchRanking::kFullSortLimit, the ranked result holds only those, so no other row is
    // built into an item.
    static std::vector<SearchItem> rankedTextSearch(const std::vector<std::string>& websites,
                                                    std::string_view text);

    // The advanced statement and the values it binds, in order.
    struct Statement {
        std::string sql;
        std::vector<std::string> values;
    };
    enum class GenreMatch { Instr, Like }; // Like: systems 6 and 7, which lack instr
    // Sort index 0: by rating count, highest first; 1: by name; other: database order. Status index 1:
    // ongoing only; 2: complete only; other: all.
    static Statement advancedStatement(std::string_view text, const std::vector<std::string>& included,
                                       const std::vector<std::string>& excluded, int64_t sortIndex,
                                       int64_t statusIndex, GenreMatch match = GenreMatch::Instr);
    // Rows of the statement with `rn` read, `site` = the website, in the statement's order.
    static std::vector<SearchItem> runAdvanced(const std::string& website, const Statement& statement);

    // Every non-null name and author of the website, in database order (names counted with repeats).
    struct NamesAndAuthors {
        std::vector<std::string> names;
        std::vector<std::string> authors;
    };
    static std::optional<NamesAndAuthors> namesAndAuthors(const std::string& website);

    // Rows whose name begins with `name` (LIKE "name%") or, when `author` is not empty, whose author is
    // `author` (LIKE, so ASCII case is ignored), in database order.
    static std::vector<SearchItem> relatedRows(const std::string& website, const std::string& name,
                                               const std::optional<std::string>& author);

    static constexpr const char* kFilterSourcesKey = "filterSources";
    static constexpr const char* kQueryFailedLog = "search query on %@ failed: %@";
};
