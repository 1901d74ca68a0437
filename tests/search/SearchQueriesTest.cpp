/*
 * Tests `SearchQueries` against index databases written by `buildIndex`. It covers plain text
 * search on one website, ranked search over several, related rows, the lists of names and authors,
 * and the search websites for a language less the source filter. It also checks that the advanced
 * statement builder produces SQL with placeholders, that the runner executes it, and that text
 * treated as data does not change a statement. Quotes and SQL-like text in search input stay
 * inert, while "%" and "_" still act as wildcards. Missing or corrupt database files give no rows,
 * and each search sees the index file as it is at that moment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "Classes/Catalogue/SearchQueries.h"
#include "SearchFixture.h"

namespace {

using searchtest::Comic;
using searchtest::names;

class SearchQueriesTest : public searchtest::SearchTest {};

// Drops the success flag and returns only the rows.
std::vector<SearchItem> search(const std::string& site, const std::string& text) {
    std::vector<SearchItem> rows;
    SearchQueries::textSearch(site, text, rows);
    return rows;
}

TEST_F(SearchQueriesTest, TextSearchBindsTheTextAndKeepsWildcards) {
    buildIndex(english[0], {{"O'Brien Street", "Ann"},
                            {"Obrien", "Ann"},
                            {"100% Love", "Kay"},
                            {"1000 Love", "Kay"},
                            {"a_b", "Zed"},
                            {"axb", "Zed"},
                            {"Quiet", "Mary O'Brien"}});
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // "O'Brien" finds both a name and an author. The SQL-looking text matches nothing, showing
    // that it is bound as a value rather than spliced into the statement.
    const Case cases[] = {
        {"O'Brien", {"O'Brien Street", "Quiet"}},
        {"o'brien", {"O'Brien Street", "Quiet"}}, // LIKE ignores ASCII case
        {"100%", {"100% Love", "1000 Love"}},     // "%" stays a wildcard
        {"a_b", {"a_b", "axb"}},                  // and so does "_"
        {"') OR 1=1 --", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(search(english[0], c.text)), c.expected) << c.text;
}

TEST_F(SearchQueriesTest, TextSearchRowsCarryTheirWebsiteAndNoRatingCount) {
    // The first row has a rating count of 77 and `isOn` false; text search still reports its
    // rating count as 0.
    buildIndex(english[0], {{"Lonely Dragon", "A", "", 77, false}, {"Lonely Dragon", "A"}});
    auto rows = search(english[0], "dragon");
    ASSERT_EQ(rows.size(), 2u); // duplicates are kept
    EXPECT_EQ(rows[0].site(), english[0]);
    EXPECT_EQ(rows[0].rn(), 0);
    EXPECT_EQ(rows[0].isOn(), false);
    EXPECT_EQ(rows[1].isOn(), true);
    EXPECT_EQ(rows[0].mJLink(), "http://127.0.0.1/" + english[0] + "/0");
    EXPECT_EQ(rows[0].latest(), "Ch 0");
}

// The rows of one query share their texts: each item read alone, after the others and the query are
// gone, still reads its own row, and a text the row lacks stays absent rather than empty.
TEST_F(SearchQueriesTest, EachRowReadsItsOwnTextsAfterTheOthersAreGone) {
    // Three rows: one with author "Ann", one with no author and one with an empty author.
    buildIndex(english[0], {{"Dragon One", "Ann"}, {"Dragon Two", std::nullopt}, {"Dragon", ""}});
    SearchItem second, third;
    {
        // The scope destroys the result vector, so the copies are read after it is gone.
        auto rows = SearchQueries::rankedTextSearch({english[0]}, "dragon");
        ASSERT_EQ(rows.size(), 3u);
        second = rows[1];
        third = rows[2];
    }
    // Ranked by name length: "Dragon", "Dragon One", "Dragon Two".
    EXPECT_EQ(second.name(), "Dragon One");
    EXPECT_EQ(second.author(), "Ann");
    EXPECT_EQ(second.cover(), "http://127.0.0.1/c/0.jpg");
    EXPECT_EQ(second.site(), english[0]);
    EXPECT_EQ(third.name(), "Dragon Two");
    EXPECT_EQ(third.author(), std::nullopt);
    // "Dragon Two" was index row 1, hence "Ch 1" and the link ending in "/1".
    EXPECT_EQ(third.latest(), "Ch 1");
    EXPECT_EQ(third.mJLink(), "http://127.0.0.1/" + english[0] + "/1");
    EXPECT_EQ(third.isOn(), true);

    auto plain = search(english[0], "dragon");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[2].author(), ""); // empty, not absent
    // Only "Dragon Two" contains "Dragon T", and its absent author stays absent in related rows
    // too.
    auto related = SearchQueries::relatedRows(english[0], "Dragon T", std::nullopt);
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(related[0].author(), std::nullopt);
    EXPECT_EQ(related[0].site(), english[0]);
}

// english[1] has no index. Every query reports nothing, and none of them creates the file.
TEST_F(SearchQueriesTest, MissingDatabaseGivesNothingAndCreatesNoFile) {
    std::vector<SearchItem> rows;
    EXPECT_FALSE(SearchQueries::textSearch(english[1], "a", rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(SearchQueries::namesAndAuthors(english[1]));
    EXPECT_TRUE(SearchQueries::relatedRows(english[1], "a", "b").empty());
    EXPECT_FALSE(std::filesystem::exists(indexPath(english[1])));
}

TEST_F(SearchQueriesTest, CorruptDatabaseIsLoggedAndGivesNothing) {
    std::filesystem::create_directories(std::filesystem::path(indexPath(english[1])).parent_path());
    {
        // The closing brace flushes and closes the file before the search opens it.
        std::ofstream out(indexPath(english[1]));
        out << "this is not a database at all, just words";
    }
    std::vector<SearchItem> rows;
    EXPECT_FALSE(SearchQueries::textSearch(english[1], "a", rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(SearchQueriesTest, EachSearchReadsTheIndexFileAsItIsNow) {
    // Searches keep their connections between them: rows written since, a removed file and a file
    // built again in its place are each seen by the next search.
    buildIndex(english[0], {{"Lonely Dragon", "Ann"}});
    EXPECT_EQ(names(search(english[0], "Dragon")), std::vector<std::string>{"Lonely Dragon"});
    {
        // Written through SQLite directly rather than the app's index code. The scope closes this
        // connection before the next search, and the new row comes after the existing one.
        SQLite::Database db(indexPath(english[0]), SQLite::OPEN_READWRITE);
        db.exec("insert into mangas (name, author, mJLink) values ('Dragon Written Since', 'Bo', 'l')");
    }
    EXPECT_EQ(names(search(english[0], "Dragon")),
              (std::vector<std::string>{"Lonely Dragon", "Dragon Written Since"}));

    // Once the file is removed, the search reports failure with no rows instead of reusing an
    // earlier connection.
    ASSERT_TRUE(AppDelegate::removeIndexStoreFile(english[0]));
    std::vector<SearchItem> rows;
    EXPECT_FALSE(SearchQueries::textSearch(english[0], "Dragon", rows));
    EXPECT_TRUE(rows.empty());

    buildIndex(english[0], {{"Dragon Built Again", "Cy"}});
    EXPECT_EQ(names(search(english[0], "Dragon")), std::vector<std::string>{"Dragon Built Again"});
    EXPECT_EQ(names(SearchQueries::rankedTextSearch({english[0]}, "Dragon")),
              std::vector<std::string>{"Dragon Built Again"});
}

TEST_F(SearchQueriesTest, SearchWebsitesFollowTheConfigurationLessTheFilter) {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // Returns the language's websites in configuration order, minus the filtered ones. A missing
    // or unknown language gives none.
    EXPECT_EQ(SearchQueries::searchWebsites(configuration.get(), "English"), english);
    setFilter({english[1]});
    auto sites = SearchQueries::searchWebsites(configuration.get(), "English");
    EXPECT_EQ(sites, (std::vector<std::string>{english[0], english[2]}));
    EXPECT_TRUE(SearchQueries::searchWebsites(configuration.get(), std::nullopt).empty());
    EXPECT_TRUE(SearchQueries::searchWebsites(configuration.get(), "Klingon").empty());
}

class AdvancedQueryTest : public searchtest::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // Rating counts: Beta 50, Gamma 20, Alpha 5, Delta 2, "somewhere and x" 1. Beta and Delta
        // are complete.
        buildIndex(english[0], {{"Alpha", "A", "Action,Comedy", 5, true},
                                {"Beta", "B", "Girls' Love,Drama", 50, false},
                                {"Gamma", "C", "Action,Drama", 20, true},
                                {"somewhere and x", "D", "Comedy", 1, true},
                                {"Delta", "E", "Romance", 2, false}});
    }
    std::vector<std::string> run(const SearchQueries::Statement& statement) {
        return names(SearchQueries::runAdvanced(english[0], statement));
    }
};

TEST_F(AdvancedQueryTest, StatementsAndRows) {
    using Match = SearchQueries::GenreMatch;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> included, excluded;
        int64_t sort, status;
        Match match;
        std::string sql;
        std::vector<std::string> rows;
    };
    const std::string select = "SELECT name, author, cover, latest, mJLink, isOn, rn FROM mangas";
    // Sort 0 orders by rating count descending, sort 1 orders by name, and sorts 2 and 3 add no
    // ORDER BY clause. Status 1 keeps ongoing rows and status 2 keeps complete ones. Conditions
    // are joined with AND in the order text, included genres, excluded genres, status. "By name"
    // puts "somewhere and x" last because the lowercase letter sorts after the capitals.
    const std::vector<Case> cases = {
        {"nothing chosen",
         "",
         {},
         {},
         0,
         0,
         Match::Instr,
         select + " ORDER BY rn DESC",
         {"Beta", "Gamma", "Alpha", "Delta", "somewhere and x"}},
        {"ongoing",
         "",
         {},
         {},
         0,
         1,
         Match::Instr,
         select + " WHERE isOn = 1 ORDER BY rn DESC",
         {"Gamma", "Alpha", "somewhere and x"}},
        {"complete, database order",
         "",
         {},
         {},
         2,
         2,
         Match::Instr,
         select + " WHERE isOn = 0",
         {"Beta", "Delta"}},
        {"include and exclude",
         "",
         {"Action"},
         {"Comedy"},
         1,
         0,
         Match::Instr,
         select + " WHERE instr(genres, ?) AND NOT instr(genres, ?) ORDER BY name",
         {"Gamma"}},
        {"by name",
         "",
         {},
         {},
         1,
         0,
         Match::Instr,
         select + " ORDER BY name",
         {"Alpha", "Beta", "Delta", "Gamma", "somewhere and x"}},
        {"a genre with an apostrophe",
         "",
         {"Girls' Love"},
         {},
         0,
         0,
         Match::Instr,
         select + " WHERE instr(genres, ?) ORDER BY rn DESC",
         {"Beta"}},
        {"a genre that looks like SQL",
         "",
         {"x') OR 1=1 --"},
         {},
         3,
         0,
         Match::Instr,
         select + " WHERE instr(genres, ?)",
         {}},
        {"words holding 'where and'",
         "somewhere and x",
         {},
         {},
         0,
         0,
         Match::Instr,
         select + " WHERE (name LIKE ? OR author LIKE ?) ORDER BY rn DESC",
         {"somewhere and x"}},
        {"text and genre on system 7",
         "a",
         {"Drama"},
         {"Girls"},
         1,
         1,
         Match::Like,
         select +
             " WHERE (name LIKE ? OR author LIKE ?) AND genres LIKE ? AND genres NOT LIKE ? AND isOn = 1 "
             "ORDER BY name",
         {"Gamma"}},
    };
    // Each case checks both the SQL text and the rows it returns. In "include and exclude", Alpha
    // and Gamma have Action, but Alpha also has Comedy, leaving Gamma.
    for (const auto& c : cases) {
        auto statement =
            SearchQueries::advancedStatement(c.text, c.included, c.excluded, c.sort, c.status, c.match);
        EXPECT_EQ(statement.sql, c.sql) << c.what;
        EXPECT_EQ(run(statement), c.rows) << c.what;
    }
    // The table is intact after all of them.
    SQLite::Database db(indexPath(english[0]), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM mangas").getInt(), 5);
}

TEST_F(AdvancedQueryTest, RowsCarryTheRatingCountAndAFailingStatementGivesNone) {
    // The match mode is left to its default. Unlike text search, the top row keeps its rating
    // count: Beta's 50.
    auto rows = SearchQueries::runAdvanced(english[0], SearchQueries::advancedStatement("", {}, {}, 0, 0));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rn(), 50);
    EXPECT_EQ(rows[0].site(), english[0]);
    // A statement naming a table that does not exist gives no rows.
    EXPECT_TRUE(SearchQueries::runAdvanced(english[0], {"SELECT nothing FROM nowhere", {}}).empty());
}

TEST_F(SearchQueriesTest, NamesAndAuthorsSkipAbsentValuesAndKeepRepeats) {
    // Rows: ("A", "X"), ("A", absent author) and (absent name, "Y"). Absent values are skipped and
    // repeats are kept, giving names A, A and authors X, Y.
    buildIndex(english[0], {{"A", "X"}, {"A", std::nullopt}, {std::nullopt, "Y"}});
    auto found = SearchQueries::namesAndAuthors(english[0]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->names, (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(found->authors, (std::vector<std::string>{"X", "Y"}));
}

} // namespace
