#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

using namespace platform;

TEST(Json, ParseGivesNothingForBadText) {
    const char* bad[] = {"", "{", "[1,]", "{\"a\":}", "nul", "{\"a\":1} trailing", "\"\xff\"", "{'a':1}"};
    for (const char* text : bad)
        EXPECT_EQ(parseJson(text), std::nullopt) << text;
    EXPECT_TRUE(parseJson("  [1, {\"a\": null}] ").has_value());
    EXPECT_TRUE(parseJson("\"just a string\"").has_value());

    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_TRUE(parseJson(deep).has_value()); // deep nesting neither overflows nor throws
}

TEST(Json, WrongTypesReadAsAbsent) {
    auto doc = parseJson(R"({
        "name": "One Piece", "rn": "15", "count": 15, "big": 18446744073709551615, "neg": -3,
        "ratio": 1.5, "flag": true, "chs": [1, "two"], "obj": {"k": "v"}, "nothing": null
    })");
    ASSERT_TRUE(doc);
    const auto& d = *doc;

    EXPECT_EQ(jsonString(d, "name"), "One Piece");
    EXPECT_EQ(jsonString(d, "count"), std::nullopt);
    EXPECT_EQ(jsonString(d, "nothing"), std::nullopt);
    EXPECT_EQ(jsonString(d, "missing"), std::nullopt);

    EXPECT_EQ(jsonInt(d, "count"), 15);
    EXPECT_EQ(jsonInt(d, "neg"), -3);
    EXPECT_EQ(jsonInt(d, "rn"), std::nullopt);
    EXPECT_EQ(jsonInt(d, "ratio"), std::nullopt);
    EXPECT_EQ(jsonInt(d, "big"), std::nullopt);
    EXPECT_EQ(jsonInt(d, "flag"), std::nullopt);

    EXPECT_EQ(jsonNumber(d, "ratio"), 1.5);
    EXPECT_EQ(jsonNumber(d, "count"), 15.0);
    EXPECT_EQ(jsonNumber(d, "rn"), std::nullopt);

    EXPECT_EQ(jsonBool(d, "flag"), true);
    EXPECT_EQ(jsonBool(d, "count"), std::nullopt);

    ASSERT_NE(jsonArray(d, "chs"), nullptr);
    EXPECT_EQ(jsonArray(d, "obj"), nullptr);
    EXPECT_EQ(jsonObject(d, "chs"), nullptr);
    ASSERT_NE(jsonObject(d, "obj"), nullptr);
    EXPECT_EQ(jsonString(*jsonObject(d, "obj"), "k"), "v");

    const auto& chs = *jsonArray(d, "chs");
    EXPECT_EQ(jsonInt(chs[0]), 1);
    EXPECT_EQ(jsonInt(chs[1]), std::nullopt);
    EXPECT_EQ(jsonString(chs[1]), "two");

    // Members of something that is no object are absent, not an exception.
    EXPECT_EQ(jsonMember(chs, "name"), nullptr);
    EXPECT_EQ(jsonString(*parseJson("[]"), "name"), std::nullopt);
    EXPECT_EQ(jsonString(*parseJson("42"), "name"), std::nullopt);
}
