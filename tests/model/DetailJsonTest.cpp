#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/DetailJson.h"
#include "platform/foundation/Log.h"
#include "tests/model/RefusalLog.h"

namespace {

// Three chapters, newest first, as the feed hosts write a detail document.
constexpr const char* kDetail = R"({
  "chs": [
    {"cName": "Ch 3", "cJLink": "http://127.0.0.1/c3.gz", "cTitle": "The end"},
    {"cName": "Ch 2", "cJLink": "http://127.0.0.1/c2.gz", "cTitle": ""},
    {"cName": "Ch 1", "cJLink": "http://127.0.0.1/c1.gz", "cTitle": "Start"}
  ],
  "peopleRead": [
    {"name": "Other", "author": "Bo", "cover": "http://127.0.0.1/o.jpg", "latest": "Ch 9",
     "mJLink": "http://127.0.0.1/o.gz", "isOn": true}
  ],
  "intro": "A story", "author": "Ann", "r": "4.5", "genres": "Action, Drama",
  "cover": "http://127.0.0.1/cover.jpg", "isOn": true,
  "ref": "http://127.0.0.1/", "rn": "12", "views": "100", "isPageRef": false
})";

using Opt = std::optional<std::string>;

TEST(DetailJson, ChapterAccessorsAnswerInsideTheRangeOnly) {
    DetailJson detail(kDetail);
    ASSERT_EQ(detail.countOfChs(), 3);
    struct Case {
        int64_t index;
        Opt name, link, title;
    } cases[] = {
        {-1, {}, {}, {}},
        {0, "Ch 3", "http://127.0.0.1/c3.gz", "The end"},
        {1, "Ch 2", "http://127.0.0.1/c2.gz", ""},
        {2, "Ch 1", "http://127.0.0.1/c1.gz", "Start"},
        {3, {}, {}, {}},
        {INT64_MIN, {}, {}, {}},
        {INT64_MAX, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(detail.chNameByChIndex(c.index), c.name);
        EXPECT_EQ(detail.cJLinkByChIndex(c.index), c.link);
        EXPECT_EQ(detail.cTitleByChIndex(c.index), c.title);
    }
}

TEST(DetailJson, ChapterNumberZeroIsTheOldestChapter) {
    DetailJson detail(kDetail);
    // number = count - 1 - index
    auto indexOfNumber = [&](int64_t number) { return detail.countOfChs() - 1 - number; };
    EXPECT_EQ(detail.chNameByChIndex(indexOfNumber(0)), "Ch 1");
    EXPECT_EQ(detail.chNameByChIndex(indexOfNumber(2)), "Ch 3");
    EXPECT_EQ(detail.countOfChs() - 1 - detail.chapterJsonIndexByChName("Ch 3"), 2);
}

TEST(DetailJson, DocumentValuesAndRelatedComics) {
    DetailJson detail(kDetail);
    EXPECT_EQ(detail.intro(), "A story");
    EXPECT_EQ(detail.author(), "Ann");
    EXPECT_EQ(detail.rate(), "4.5");
    EXPECT_EQ(detail.genres(), "Action, Drama");
    EXPECT_EQ(detail.cover(), "http://127.0.0.1/cover.jpg");
    EXPECT_TRUE(detail.isOn());
    EXPECT_EQ(detail.peopleReadCount(), 1);
    ASSERT_NE(detail.peopleReadList(), nullptr);
    EXPECT_EQ((*detail.peopleReadList())[0]["mJLink"], "http://127.0.0.1/o.gz");
    EXPECT_EQ(detail.chNames(), (std::set<std::string>{"Ch 1", "Ch 2", "Ch 3"}));

    DetailJson bare(R"({"chs": []})");
    EXPECT_EQ(bare.intro(), std::nullopt);
    EXPECT_EQ(bare.peopleReadCount(), 0);
    EXPECT_EQ(bare.peopleReadList(), nullptr);
}

TEST(DetailJson, ChapterLookupByNamePrefersTheNewestOfEqualNames) {
    DetailJson detail(R"({"chs": [{"cName": "A"}, {"cName": "Extra"}, {"cName": "Extra"}, {"cName": "B"}]})");
    EXPECT_EQ(detail.chapterJsonIndexByChName("Extra"), 1);
    EXPECT_EQ(detail.chapterJsonIndexByChName("B"), 3);
    EXPECT_EQ(detail.chapterJsonIndexByChName("extra"), DetailJson::kNotFound);
    EXPECT_EQ(detail.chapterJsonIndexByChName("Nowhere"), INT64_MAX);
    EXPECT_EQ(detail.chNames().size(), 3u);
}

TEST(DetailJson, IsOnIsYesOnlyForTrue) {
    struct Case {
        const char* document;
        bool isOn;
    } cases[] = {
        {R"({"isOn": true})", true},   {R"({"isOn": 1})", true},
        {R"({"isOn": false})", false}, {R"({})", false},
        {R"({"isOn": 0})", false},     {R"({"isOn": "true"})", false},
        {R"({"isOn": null})", false},  {R"({"isOn": 2})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailJson(c.document).isOn(), c.isOn) << c.document;
}

TEST(DetailJson, MissingOrWrongTypedPartsReadAsAbsent) {
    DetailJson noChapters(R"({"intro": "x"})");
    EXPECT_EQ(noChapters.countOfChs(), 0);
    EXPECT_TRUE(noChapters.chNames().empty());
    EXPECT_EQ(noChapters.chNameByChIndex(0), std::nullopt);
    EXPECT_EQ(noChapters.chapterJsonIndexByChName("x"), DetailJson::kNotFound);

    DetailJson chaptersNotAList(R"({"chs": {"cName": "A"}, "peopleRead": "none", "author": 7})");
    EXPECT_EQ(chaptersNotAList.countOfChs(), 0);
    EXPECT_EQ(chaptersNotAList.peopleReadCount(), 0);
    EXPECT_EQ(chaptersNotAList.author(), std::nullopt);

    // Elements that are not chapter objects count but give nothing.
    DetailJson oddElements(R"({"chs": [1, "Ch 9", null, {"cName": 5, "cJLink": ["x"]}, {"cName": "Ch 1"}]})");
    EXPECT_EQ(oddElements.countOfChs(), 5);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(oddElements.chNameByChIndex(i), std::nullopt) << i;
        EXPECT_EQ(oddElements.cJLinkByChIndex(i), std::nullopt) << i;
    }
    EXPECT_EQ(oddElements.chNameByChIndex(4), "Ch 1");
    EXPECT_EQ(oddElements.chNames(), std::set<std::string>{"Ch 1"});
    EXPECT_EQ(oddElements.chapterJsonIndexByChName("Ch 1"), 4);
}

TEST(DetailJson, UnreadableDocumentsGiveAnEmptyRecordAndOneLogLine) {
    const char* documents[] = {"", "{", "not json", R"({"chs": [)", "[{\"cName\": \"A\"}]", "\"text\"", "42"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        DetailJson detail(document);
        EXPECT_EQ(detail.dic(), nullptr);
        EXPECT_EQ(detail.chs(), nullptr);
        EXPECT_EQ(detail.countOfChs(), 0);
        EXPECT_EQ(detail.peopleReadCount(), 0);
        EXPECT_FALSE(detail.isOn());
        EXPECT_EQ(detail.chNameByChIndex(0), std::nullopt);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("detail json initWithData error is= ")) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("detail json initWithData error is= ").size());
    }
}

TEST(DetailJson, AbsentBytesGiveNoRecord) {
    platform::Log::Capture capture;
    EXPECT_EQ(DetailJson::initWithData(std::nullopt), nullptr);
    EXPECT_TRUE(capture.lines().empty());
    auto detail = DetailJson::initWithData(std::string(kDetail));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->countOfChs(), 3);
}

// A detail document listing more chapters than any comic has, or of more bytes than any comic's, is
// refused like one that does not parse, with a line naming the size.
TEST(DetailJson, DocumentsLargerThanAnyComicsAreRefusedWithALogLine) {
    const auto withChapters = [](size_t n) {
        std::string chapters;
        // Appended: GCC 12 at -O3 takes "," + text for an overlapping copy (-Wrestrict).
        for (size_t i = 0; i < n; ++i)
            chapters.append(i ? "," : "").append(R"({"cName":"Ch )") += std::to_string(i) + R"("})";
        return R"({"chs":[)" + chapters + "]}";
    };
    // Appended: GCC 12 at -O3 takes a literal + a long temporary for a copy past the temporary
    // (-Warray-bounds).
    const auto withIntroOf = [](size_t bytes) {
        std::string document = R"({"intro":")";
        document.append(bytes, 'a').append(R"("})");
        return document;
    };
    const struct {
        const char* name;
        std::string document;
        int64_t chapters;
        const char* reason;
    } cases[] = {
        {"the most chapters", withChapters(DetailJson::kMaxChapters), int64_t(DetailJson::kMaxChapters),
         nullptr},
        {"one chapter more", withChapters(DetailJson::kMaxChapters + 1), 0, "chapters, more than 20000"},
        {"bytes past the bound", withIntroOf(DetailJson::kMaxDocumentBytes), 0, "bytes, more than 16777216"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log::Capture capture;
        DetailJson detail(c.document);
        EXPECT_EQ(detail.countOfChs(), c.chapters);
        modeltest::expectRefusalLog(capture.lines(), "detail json initWithData error is= ", c.reason);
    }
}

} // namespace
