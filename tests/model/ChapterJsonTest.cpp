/*
 * Exercises the chapter page-list parser. It reads each page's id, reference and image link by
 * index, and percent-escapes links exactly once. It turns ids of any numeric or text JSON type
 * into text, and refuses unreadable or oversized documents with a single log line and no pages.
 * The chapter's name, comic, site, volume and ids are plain fields that parsing never fills.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/ChapterJson.h"
#include "platform/foundation/Log.h"
#include "tests/model/RefusalLog.h"

namespace {

using Opt = std::optional<std::string>;

// A page list as the feed hosts write it: page ids as texts or numbers.
constexpr const char* kPages = R"([
  {"pId": "1", "pRef": "http://127.0.0.1/read/1", "pUrl": "http://127.0.0.1/img/p 1.jpg"},
  {"pId": 2, "pRef": "http://127.0.0.1/read/2", "pUrl": "http://127.0.0.1/img/p%202.jpg"},
  {"pId": 3, "pRef": "http://127.0.0.1/read/3", "pUrl": "http://127.0.0.1/img/3.webp?w=1&h=2"}
])";

TEST(ChapterJson, PageAccessorsAnswerInsideTheRangeOnly) {
    ChapterJson chapter(kPages);
    ASSERT_EQ(chapter.countOfPages(), 3);
    // Indexes below zero, at the count and at INT64_MIN answer nothing for all three accessors.
    // The first page's raw space becomes %20, while the second page's already escaped link is left
    // as it is.
    struct Case {
        int64_t index;
        Opt id, ref, url;
    } cases[] = {
        {-1, {}, {}, {}},
        {0, "1", "http://127.0.0.1/read/1", "http://127.0.0.1/img/p%201.jpg"},
        {1, "2", "http://127.0.0.1/read/2", "http://127.0.0.1/img/p%202.jpg"},
        {2, "3", "http://127.0.0.1/read/3", "http://127.0.0.1/img/3.webp?w=1&h=2"},
        {3, {}, {}, {}},
        {INT64_MIN, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(chapter.pageId(c.index), c.id);
        EXPECT_EQ(chapter.pagePicRef(c.index), c.ref);
        EXPECT_EQ(chapter.pagePicUrl(c.index), c.url);
    }
}

TEST(ChapterJson, PageLinksComeOutEscapedExactlyOnce) {
    // Escapes already present are kept and raw non-ASCII text is encoded as its UTF-8 bytes. Query
    // and fragment characters, brackets included, stay untouched. A lone %, bad hex digits or an
    // escape decoding to a byte that is not UTF-8 give no link, and an empty link gives empty
    // text.
    struct Case {
        const char* link;
        Opt expected;
    } cases[] = {
        {"http://127.0.0.1/a b.jpg", "http://127.0.0.1/a%20b.jpg"},
        {"http://127.0.0.1/a%20b.jpg", "http://127.0.0.1/a%20b.jpg"},
        {"http://127.0.0.1/漫画.jpg", "http://127.0.0.1/%E6%BC%AB%E7%94%BB.jpg"},
        {"http://127.0.0.1/%E6%BC%AB%E7%94%BB.jpg", "http://127.0.0.1/%E6%BC%AB%E7%94%BB.jpg"},
        {"http://127.0.0.1/100%25.jpg", "http://127.0.0.1/100%25.jpg"},
        {"http://127.0.0.1/i.jpg?a=1&b=[2]#top", "http://127.0.0.1/i.jpg?a=1&b=[2]#top"},
        {"http://127.0.0.1/50%.jpg", {}},
        {"http://127.0.0.1/%zz.jpg", {}},
        {"http://127.0.0.1/%FF.jpg", {}}, // decodes to a byte that is no UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        // The link is placed in a one-page list built with nlohmann::json, so it reaches the
        // parser as a correctly quoted JSON string.
        nlohmann::json page = nlohmann::json::array({{{"pId", 1}, {"pUrl", c.link}}});
        EXPECT_EQ(ChapterJson(page.dump()).pagePicUrl(0), c.expected) << c.link;
    }
}

TEST(ChapterJson, PageIdsAreTextsWhateverTheirJsonType) {
    // Whole-valued floats lose their fraction (12.0 gives 12), other numbers keep their written
    // form, and the largest unsigned 64-bit value comes out in full. Booleans, null and arrays
    // give no id.
    struct Case {
        const char* value;
        Opt id;
    } cases[] = {
        {R"("07")", "07"}, {"7", "7"},     {"-3", "-3"},
        {"2.5", "2.5"},    {"12.0", "12"}, {"true", {}},
        {"null", {}},      {"[1]", {}},    {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        std::string document = std::string(R"([{"pId": )") + c.value + "}]";
        EXPECT_EQ(ChapterJson(document).pageId(0), c.id) << c.value;
    }
    // An element with no id, and an element that is no object at all, each answer nothing without
    // emptying the rest of the list.
    EXPECT_EQ(ChapterJson(R"([{"pRef": "x"}, 5])").pageId(0), std::nullopt);
    EXPECT_EQ(ChapterJson(R"([{"pRef": "x"}, 5])").pagePicRef(1), std::nullopt);
}

// A parsed chapter starts with an empty name and zero ids, and keeps any value set afterwards,
// including a negative id.
TEST(ChapterJson, FieldsAreLeftForTheUsersToFill) {
    ChapterJson chapter(kPages);
    EXPECT_EQ(chapter.chapterName(), "");
    EXPECT_EQ(chapter.volumeId(), 0);
    EXPECT_EQ(chapter.chapterId(), 0);
    chapter.setChapterName("Ch 1");
    chapter.setComicName("Comic");
    chapter.setWebsite("site");
    chapter.setVolumeId(4);
    chapter.setChapterId(-1);
    EXPECT_EQ(chapter.chapterName(), "Ch 1");
    EXPECT_EQ(chapter.comicName(), "Comic");
    EXPECT_EQ(chapter.website(), "site");
    EXPECT_EQ(chapter.volumeId(), 4);
    EXPECT_EQ(chapter.chapterId(), -1);
}

TEST(ChapterJson, UnreadableDocumentsGiveNoPagesAndOneLogLine) {
    // Each of these either fails to parse or parses to something that is not an array, such as an
    // object or null.
    const char* documents[] = {"", "[", "<html>404</html>", R"({"pId": 1})", "null"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        ChapterJson chapter(document);
        EXPECT_EQ(chapter.pageArray(), nullptr);
        EXPECT_EQ(chapter.countOfPages(), 0);
        EXPECT_EQ(chapter.pageId(0), std::nullopt);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("chapter json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(ChapterJson::initWithData(std::nullopt), nullptr);
}

// A page list of n pages as a host writes one, each with its own link.
std::string pageListOf(size_t n) {
    // Each entry has an empty pRef and a numbered image link, so the byte size grows with n. A
    // million entries pass the byte bound before the page bound is reached.
    std::string list = "[";
    // Appended: GCC 12 at -O3 takes "," + text for an overlapping copy (-Wrestrict).
    for (size_t i = 0; i < n; ++i)
        list.append(i ? "," : "").append(R"({"pId":)") += std::to_string(i) +
                                                          R"(,"pRef":"","pUrl":"http://127.0.0.1/img/)" +
                                                          std::to_string(i) + R"(.jpg"})";
    return list + "]";
}

// Lists no chapter has: too many pages, or too many bytes to be worth parsing. Refused like an unreadable
// document, with a line naming the size, and without parsing what is past the byte bound.
TEST(ChapterJson, ListsLargerThanAnyChapterAreRefusedWithALogLine) {
    // Exactly kMaxPages pages is accepted with no refusal line (a null reason), and one page more
    // is refused for its count. A million pages, and a bracket pair around kMaxDocumentBytes
    // spaces, are refused for their byte size.
    const struct {
        const char* name;
        std::string document;
        int64_t pages;
        const char* reason;
    } cases[] = {
        {"the most pages", pageListOf(ChapterJson::kMaxPages), int64_t(ChapterJson::kMaxPages), nullptr},
        {"one page more", pageListOf(ChapterJson::kMaxPages + 1), 0, "pages, more than 10000"},
        {"a million pages", pageListOf(1'000'000), 0, "bytes, more than 8388608"},
        // Appended: GCC 12 at -O3 takes "[" + text for an overlapping copy (-Wrestrict).
        {"bytes past the bound", std::string("[").append(ChapterJson::kMaxDocumentBytes, ' ').append("]"), 0,
         "bytes, more than 8388608"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log::Capture capture;
        ChapterJson chapter(c.document);
        EXPECT_EQ(chapter.countOfPages(), c.pages);
        modeltest::expectRefusalLog(capture.lines(), "chapter json initWithData error is= ", c.reason);
    }
}

} // namespace
