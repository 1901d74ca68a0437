/*
 * Tests for CoverPageJson, which parses a page of comic covers with a link to the next page and
 * answers per-entry queries by index. Out-of-range indexes, missing keys and wrong-typed values
 * all read as absent. A document that cannot be read leaves no dictionary and logs one line.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/CoverPageJson.h"
#include "platform/foundation/Log.h"

namespace {

using Opt = std::optional<std::string>;

// Only the first entry sets isOn, so the second shows an absent flag rather than false.
constexpr const char* kPage = R"({
  "mangas": [
    {"name": "Alpha", "cover": "http://127.0.0.1/a.jpg", "latest": "Ch 3", "mJLink": "http://127.0.0.1/a.gz",
     "isOn": true},
    {"name": "Beta", "cover": "http://127.0.0.1/b.jpg", "latest": "Ch 1", "mJLink": "http://127.0.0.1/b.gz"}
  ],
  "nextLink": "http://127.0.0.1/tag/action/2.gz"
})";

// Indexes -1 and 2 lie just outside the two entries, and every accessor returns nothing for them.
TEST(CoverPageJson, EntryAccessorsAnswerInsideTheRangeOnly) {
    CoverPageJson page(kPage);
    ASSERT_EQ(page.countOfMangaCovers(), 2);
    struct Case {
        int64_t i;
        Opt name, cover, latest, link;
        std::optional<bool> isOn;
    } cases[] = {
        {-1, {}, {}, {}, {}, {}},
        {0, "Alpha", "http://127.0.0.1/a.jpg", "Ch 3", "http://127.0.0.1/a.gz", true},
        {1, "Beta", "http://127.0.0.1/b.jpg", "Ch 1", "http://127.0.0.1/b.gz", {}},
        {2, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(page.mangaNameByIndex(c.i), c.name);
        EXPECT_EQ(page.coverUrlByIndex(c.i), c.cover);
        EXPECT_EQ(page.latestChByIndex(c.i), c.latest);
        EXPECT_EQ(page.JLinkByIndex(c.i), c.link);
        EXPECT_EQ(page.isOnByIndex(c.i), c.isOn);
    }
    EXPECT_EQ(page.nextPageJLink(), "http://127.0.0.1/tag/action/2.gz");
    EXPECT_EQ(CoverPageJson(R"({"mangas": [], "nextLink": "end"})").nextPageJLink(), "end");
    EXPECT_EQ(CoverPageJson(R"({"mangas": []})").nextPageJLink(), std::nullopt);
}

// The accessors read the list set by setMangaCovers, here the two original entries plus Gamma
// copied from another page. dic() still holds the parsed document with its two entries.
TEST(CoverPageJson, ReplacedCoversAreWhatTheAccessorsRead) {
    CoverPageJson page(kPage);
    nlohmann::json longer = *page.mangaCovers();
    CoverPageJson next(R"({"mangas": [{"name": "Gamma"}], "nextLink": "end"})");
    longer.push_back((*next.mangaCovers())[0]);
    page.setMangaCovers(longer);
    EXPECT_EQ(page.countOfMangaCovers(), 3);
    EXPECT_EQ(page.mangaNameByIndex(2), "Gamma");
    // The parsed document itself stays as it came.
    EXPECT_EQ((*page.dic())["mangas"].size(), 2u);
}

TEST(CoverPageJson, MissingOrWrongTypedPartsReadAsAbsent) {
    CoverPageJson noComics(R"({"nextLink": "end"})");
    EXPECT_EQ(noComics.countOfMangaCovers(), 0);
    EXPECT_EQ(noComics.mangaCovers(), nullptr);
    // A string entry and entries with wrong-typed fields still count toward the total. Their name,
    // their isOn and a numeric nextLink all read as absent.
    CoverPageJson oddComics(R"({"mangas": ["Alpha", {"name": 1, "isOn": "no"}], "nextLink": 3})");
    EXPECT_EQ(oddComics.countOfMangaCovers(), 2);
    EXPECT_EQ(oddComics.mangaNameByIndex(0), std::nullopt);
    EXPECT_EQ(oddComics.mangaNameByIndex(1), std::nullopt);
    EXPECT_EQ(oddComics.isOnByIndex(1), std::nullopt);
    EXPECT_EQ(oddComics.nextPageJLink(), std::nullopt);
}

// An empty document, a cut-off one and one with an array at the root each leave dic() null and log
// one line. initWithData with no data returns null.
TEST(CoverPageJson, UnreadableDocumentsGiveAnEmptyRecordAndOneLogLine) {
    const char* documents[] = {"", "{\"mangas\": [", R"([{"name": "A"}])"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        CoverPageJson page(document);
        EXPECT_EQ(page.dic(), nullptr);
        EXPECT_EQ(page.countOfMangaCovers(), 0);
        EXPECT_EQ(page.nextPageJLink(), std::nullopt);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("cover page json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(CoverPageJson::initWithData(std::nullopt), nullptr);
}

} // namespace
