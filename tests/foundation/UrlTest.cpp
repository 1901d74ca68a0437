#include <gtest/gtest.h>

#include "platform/foundation/Url.h"

using namespace platform;

TEST(PercentCodec, EscapeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEscape("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEscape("a b/c?d=e&f%"), "a%20b%2Fc%3Fd%3De%26f%25");
    EXPECT_EQ(percentEscape("漫"), "%E6%BC%AB");
    EXPECT_EQ(percentEscape(std::string("\0\xff", 2)), "%00%FF");
}

TEST(PercentCodec, UrlEscapeKeepsLinkStructure) {
    EXPECT_EQ(percentEscapeUrl("http://h.com/a b/漫.jpg?x=1&y=%"),
              "http://h.com/a%20b/%E6%BC%AB.jpg?x=1&y=%25");
    EXPECT_EQ(percentEscapeUrl("<\"{|}\\^`>"), "%3C%22%7B%7C%7D%5C%5E%60%3E");
}

TEST(PercentCodec, UnescapeDecodesValidEscapes) {
    struct Case {
        const char* input;
        const char* lenient;
        std::optional<std::string> checked;
    } cases[] = {
        {"a%20b", "a b", "a b"},
        {"%E6%bc%AB", "漫", "漫"},
        {"%2525", "%25", "%25"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"100%", "100%", std::nullopt},
        {"%zz", "%zz", std::nullopt},
        {"%4", "%4", std::nullopt},
        {"a%2", "a%2", std::nullopt},
        {"%FF", "\xff", std::nullopt},        // decodes to a byte that is no UTF-8
        {"%C0%AF", "\xc0\xaf", std::nullopt}, // overlong "/"
        {"%E6%BC", "\xe6\xbc", std::nullopt}, // cut character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentUnescape(c.input), c.lenient) << c.input;
        EXPECT_EQ(percentUnescapeChecked(c.input), c.checked) << c.input;
    }
}

TEST(PercentCodec, UnescapeThenEscapeIsIdempotentForLinks) {
    const char* raw = "http://img.example/漫 画/01.jpg";
    std::string once = percentEscapeUrl(*percentUnescapeChecked(raw));
    std::string twice = percentEscapeUrl(*percentUnescapeChecked(once));
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once, "http://img.example/%E6%BC%AB%20%E7%94%BB/01.jpg");
}
