#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Catalogue/SearchQueries.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "SearchFixture.h"

namespace {

using searchtest::Comic;

class RankedTextSearchTest : public searchtest::SearchTest {};

// Every field the result table or a detail opening reads.
void expectSameRows(const std::vector<SearchItem>& got, const std::vector<SearchItem>& want,
                    const std::string& text) {
    ASSERT_EQ(got.size(), want.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(text + " row " + std::to_string(i));
        EXPECT_EQ(got[i].name(), want[i].name());
        EXPECT_EQ(got[i].author(), want[i].author());
        EXPECT_EQ(got[i].cover(), want[i].cover());
        EXPECT_EQ(got[i].latest(), want[i].latest());
        EXPECT_EQ(got[i].mJLink(), want[i].mJLink());
        EXPECT_EQ(got[i].isOn(), want[i].isOn());
        EXPECT_EQ(got[i].site(), want[i].site());
        EXPECT_EQ(got[i].rn(), want[i].rn());
        EXPECT_EQ(got[i].length(), want[i].length());
    }
}

// Rows where "Moon" heads many names (or authors), "Blue moon" and "Noon" others, and some names and
// authors are missing.
std::vector<Comic> rows(const std::string& site, int count) {
    std::vector<Comic> comics;
    for (int i = 0; i < count; ++i) {
        Comic c;
        const std::string n = std::to_string(i);
        c.name = i % 3 == 0 ? "Moon " + site.substr(0, i % 7) + n : "Blue moon " + n;
        if (i % 9 == 0) c.name = "Noon " + n;
        if (i % 11 == 0) c.name = "Sun " + n;
        if (i % 13 == 0) c.name.reset();
        c.author = i % 5 == 0 ? std::optional<std::string>("Moonbeam " + n) : std::nullopt;
        if (i % 17 == 0) c.author = "Mary";
        c.isOn = i % 2 == 0;
        comics.push_back(c);
    }
    return comics;
}

// The ranked search keeps the rows, their order and their prefix lengths of a search ranked after it
// ran: with few rows, with many rows and few prefix rows, and with more prefix rows than are sorted in
// full (then it keeps the prefix rows only).
TEST_F(RankedTextSearchTest, GivesWhatRankingTheWholeSearchGives) {
    const std::vector<std::string> sites(english.begin(), english.begin() + 3);
    buildIndex(sites[0], rows(sites[0], 1500));
    buildIndex(sites[1], rows(sites[1], 40));
    buildIndex(sites[2], rows(sites[2], 1200));
    struct Case {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"Sun 1", "few rows"},
        {"moonbeam 1", "few rows, prefix rows by author"},
        {"oon", "many rows, no prefix rows"},
        {"n", "short text, many rows, fewer prefix rows than the limit"},
        {"moon", "more prefix rows than the limit"},
        {"b", "short text, more prefix rows than the limit"},
        {"zz", "no rows"},
    };
    for (const auto& c : cases) {
        auto want = SearchQueries::textSearch(sites, c.text);
        const size_t found = want.size();
        SearchRanking::rank(want, c.text);
        SCOPED_TRACE(std::string(c.shape) + ", " + std::to_string(found) + " rows found");
        expectSameRows(SearchQueries::rankedTextSearch(sites, c.text), want, c.text);
    }
}

} // namespace
