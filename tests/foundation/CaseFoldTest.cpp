#include <gtest/gtest.h>

#include "platform/foundation/CaseFold.h"

namespace {

using platform::TextRange;

TEST(CaseFold, FindsFirstOccurrenceAsCodePointRange) {
    struct Case {
        const char* text;
        const char* needle;
        std::optional<TextRange> expected;
    };
    const Case cases[] = {
        {"One Piece", "piece", TextRange{4, 5}},
        {"ÉCOLE école", "école", TextRange{0, 5}}, // accented capital folds to its small letter
        {"日本X", "x", TextRange{2, 1}},           // positions count code points, not bytes
        {"abab", "AB", TextRange{0, 2}},           // first occurrence only
        {"Straße", "SS", std::nullopt},            // one code point never becomes two
        {"ΣΊΣΥΦΟΣ", "σίσυφος", TextRange{0, 7}},   // final sigma folds like sigma
        {"ΑΒΓ", "αβγ", TextRange{0, 3}},
        {"Привет", "ПРИВ", TextRange{0, 4}},
        {"", "a", std::nullopt},
        {"abc", "", TextRange{0, 0}},
        {"a\xFF"
         "b",
         "b", TextRange{2, 1}}, // a stray byte reads as one code point
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::rangeOfIgnoringCase(c.text, c.needle), c.expected) << c.text << " / " << c.needle;
}

TEST(CaseFold, BeginsWithReadsOnlyAsFarAsTheNeedle) {
    const auto needle = platform::foldedCodePoints("LONE");
    EXPECT_TRUE(platform::beginsWithIgnoringCase("lonely Dragon", needle));
    EXPECT_FALSE(platform::beginsWithIgnoringCase("Lon", needle));
    EXPECT_FALSE(platform::beginsWithIgnoringCase("A Lonely", needle));
    EXPECT_EQ(platform::codePointCount("日本語 ok"), 6u);
    EXPECT_EQ(platform::byteOffsetOfCodePoint("日本X", 2), 6u);
    EXPECT_EQ(platform::byteOffsetOfCodePoint("日本X", 9), 7u);
}

} // namespace
