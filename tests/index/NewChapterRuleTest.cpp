// The new-chapter rule on its own: chapter names in, new or not out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/NewChapterRule.h"

namespace {

TEST(NewLatestChapterTest, ComparesNamesWithoutTheLeadingMarkAndWithoutCase) {
    struct Case {
        std::optional<std::string> fresh, old;
        bool isNew;
    };
    const std::vector<Case> cases = {
        {"第13话", "第12话", true},
        {"第12话", "12话", false}, // the leading mark is dropped
        {"Chapter 12", "chapter 12", false},
        {"Ch 120", "Ch 12", false}, // one contains the other
        {"Ch 12", "Ch 120", false},
        {"12", std::nullopt, false},
        {std::nullopt, "12", false},
        {"13", "", true},                // an empty name is contained in no name
        {"第", "12", true},              // empty after the drop
        {"Глава 12", "глава 12", false}, // case is ignored beyond ASCII too
        {"Глава 13", "глава 12", true},
        {"Vol.2 Ch.15", "Vol.2 Ch.14", true},
        {"ΚΕΦΆΛΑΙΟ 5", "Κεφάλαιο 5", false}, // accented capitals fold as well
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewChapterRule::isNewLatestCh(c.fresh, c.old), c.isNew)
            << c.fresh.value_or("(nil)") << " / " << c.old.value_or("(nil)");
}

} // namespace
