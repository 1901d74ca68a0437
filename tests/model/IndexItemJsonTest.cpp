#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Log.h"

namespace {

using Opt = std::optional<std::string>;

constexpr const char* kIndex = R"([
  {"name": "Alpha", "author": "Ann", "cover": "http://127.0.0.1/a.jpg", "latest": "Ch 10",
   "mJLink": "http://127.0.0.1/a.gz", "r": "4.5", "rn": "15", "isOn": true, "genres": "Action"},
  {"name": "Beta", "author": "Bo", "cover": "http://127.0.0.1/b.jpg", "latest": "Ch 2",
   "mJLink": "http://127.0.0.1/b.gz", "r": "3", "rn": 15, "isOn": false, "genres": "Drama"},
  {"name": "Alpha", "latest": "Ch 99"}
])";

TEST(IndexItemJson, RowAccessorsAnswerInsideTheRangeOnly) {
    IndexItemJson index(kIndex);
    ASSERT_EQ(index.countOfIndexItems(), 3u);
    struct Case {
        int64_t i;
        Opt name, author, cover, latest, link, rate, genres;
    } cases[] = {
        {-1, {}, {}, {}, {}, {}, {}, {}},
        {0, "Alpha", "Ann", "http://127.0.0.1/a.jpg", "Ch 10", "http://127.0.0.1/a.gz", "4.5", "Action"},
        {1, "Beta", "Bo", "http://127.0.0.1/b.jpg", "Ch 2", "http://127.0.0.1/b.gz", "3", "Drama"},
        {2, "Alpha", {}, {}, "Ch 99", {}, {}, {}},
        {3, {}, {}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(index.mangaNameByIndex(c.i), c.name);
        EXPECT_EQ(index.authorByIndex(c.i), c.author);
        EXPECT_EQ(index.coverUrlByIndex(c.i), c.cover);
        EXPECT_EQ(index.latestChByIndex(c.i), c.latest);
        EXPECT_EQ(index.mangaJLinkByIndex(c.i), c.link);
        EXPECT_EQ(index.rateByIndex(c.i), c.rate);
        EXPECT_EQ(index.genresByIndex(c.i), c.genres);
    }
}

TEST(IndexItemJson, RatingCountIsReadOnlyFromText) {
    struct Case {
        const char* rn;
        int64_t count;
    } cases[] = {
        {R"("15")", 15},
        {"15", 0},
        {"null", 0},
        {R"("")", 0},
        {R"("abc")", 0},
        {R"(" 42x")", 42},
        {R"("-7")", -7},
        {R"("99999999999999999999")", INT64_MAX},
        {R"("-99999999999999999999")", INT64_MIN},
    };
    for (const auto& c : cases) {
        std::string document = std::string(R"([{"name": "A", "rn": )") + c.rn + "}]";
        EXPECT_EQ(IndexItemJson(document).rateCountByIndex(0), c.count) << c.rn;
    }
    IndexItemJson index(kIndex);
    EXPECT_EQ(index.rateCountByIndex(2), 0); // no "rn"
    EXPECT_EQ(index.rateCountByIndex(-1), 0);
    EXPECT_EQ(index.rateCountByIndex(3), 0);
}

TEST(IndexItemJson, PublishingFlagIsAbsentWhenMissingAndYesOutOfRange) {
    IndexItemJson index(kIndex);
    struct Case {
        int64_t i;
        std::optional<bool> isOn;
    } cases[] = {{-1, true}, {0, true}, {1, false}, {2, std::nullopt}, {3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(index.isOnByIndex(c.i), c.isOn) << c.i;
    EXPECT_EQ(IndexItemJson(R"([{"isOn": "yes"}])").isOnByIndex(0), std::nullopt);
    EXPECT_EQ(IndexItemJson(R"([{"isOn": 0}])").isOnByIndex(0), false);
}

TEST(IndexItemJson, LatestChapterByNameTakesTheFirstMatchingRow) {
    IndexItemJson index(kIndex);
    EXPECT_EQ(index.latestChByComicName("Alpha"), "Ch 10");
    EXPECT_EQ(index.latestChByComicName("Beta"), "Ch 2");
    EXPECT_EQ(index.latestChByComicName("alpha"), std::nullopt);
    EXPECT_EQ(index.latestChByComicName("Gamma"), std::nullopt);
    // Rows that are not objects are passed over.
    EXPECT_EQ(IndexItemJson(R"([7, "Alpha", {"name": "Alpha", "latest": "L"}])").latestChByComicName("Alpha"),
              "L");
}

TEST(IndexItemJson, UnreadableDocumentsGiveAnEmptyRecordAndOneLogLine) {
    const char* documents[] = {"", "[{", R"({"name": "A"})", "\x1f\x8b\x08"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        IndexItemJson index(document);
        EXPECT_EQ(index.mangaItems(), nullptr);
        EXPECT_EQ(index.countOfIndexItems(), 0u);
        EXPECT_EQ(index.mangaNameByIndex(0), std::nullopt);
        EXPECT_EQ(index.latestChByComicName("A"), std::nullopt);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("indexs json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(IndexItemJson::initWithData(std::nullopt), nullptr);
}

} // namespace
