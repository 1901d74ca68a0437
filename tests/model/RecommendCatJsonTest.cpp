#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/RecommendCatJson.h"
#include "platform/foundation/Log.h"

namespace {

using Opt = std::optional<std::string>;

// Two topics; the comics of one topic come from different websites of the language.
constexpr const char* kTopics = R"([
  {"catName": "Summer picks", "mangas": [
    {"name": "Alpha", "cover": "http://127.0.0.1/a.jpg", "latest": "Ch 3", "mJLink": "http://127.0.0.1/a.gz",
     "site": "siteA", "isOn": false},
    {"name": "Beta", "cover": "http://127.0.0.1/b.jpg", "latest": "Ch 1", "mJLink": "http://127.0.0.1/b.gz",
     "site": "siteB"}
  ]},
  {"catName": "Finished", "mangas": []}
])";

TEST(RecommendCatJson, TopicAccessorsAnswerInsideTheRangeOnly) {
    RecommendCatJson topics(kTopics);
    ASSERT_EQ(topics.countOfCats(), 2);
    struct Case {
        int32_t i;
        Opt name;
        size_t comics;
        bool hasComics;
    } cases[] = {
        {-1, {}, 0, false},
        {0, "Summer picks", 2, true},
        {1, "Finished", 0, true},
        {2, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(topics.catName(c.i), c.name);
        const nlohmann::json* covers = topics.coversArray(c.i);
        ASSERT_EQ(covers != nullptr, c.hasComics);
        if (covers) {
            EXPECT_EQ(covers->size(), c.comics);
        }
    }
}

TEST(RecommendCatJson, ComicsByIndexPathAndTheirValues) {
    RecommendCatJson topics(kTopics);
    struct Case {
        int section;
        int row;
        Opt name;
    } cases[] = {
        {0, -1, {}}, {0, 0, "Alpha"}, {0, 1, "Beta"}, {0, 2, {}}, {1, 0, {}}, {-1, 0, {}}, {2, 0, {}},
    };
    for (const auto& c : cases) {
        const nlohmann::json* comic = topics.coverDic({c.section, c.row});
        EXPECT_EQ(comic ? topics.mangaName(*comic) : Opt{}, c.name) << c.section << "," << c.row;
    }
    const nlohmann::json& beta = *topics.coverDic({0, 1});
    EXPECT_EQ(topics.coverUrl(beta), "http://127.0.0.1/b.jpg");
    EXPECT_EQ(topics.latestCh(beta), "Ch 1");
    EXPECT_EQ(topics.JLink(beta), "http://127.0.0.1/b.gz");
    EXPECT_EQ(topics.website(beta), "siteB");
    EXPECT_EQ(topics.website(nlohmann::json::object()), std::nullopt);
}

TEST(RecommendCatJson, PublishingFlagIsNoOnlyForFalse) {
    RecommendCatJson topics(kTopics);
    struct Case {
        const char* comic;
        bool isOn;
    } cases[] = {
        {R"({"isOn": false})", false}, {R"({"isOn": 0})", false},   {R"({})", true},
        {R"({"isOn": true})", true},   {R"({"isOn": "no"})", true}, {R"("Alpha")", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(topics.isOn(nlohmann::json::parse(c.comic)), c.isOn) << c.comic;
}

TEST(RecommendCatJson, MissingOrWrongTypedPartsReadAsAbsent) {
    RecommendCatJson topics(R"(["Summer", {"catName": 5, "mangas": {"name": "A"}}, {"mangas": [1]}])");
    EXPECT_EQ(topics.countOfCats(), 3);
    EXPECT_EQ(topics.catName(0), std::nullopt);
    EXPECT_EQ(topics.coversArray(0), nullptr);
    EXPECT_EQ(topics.catName(1), std::nullopt);
    EXPECT_EQ(topics.coversArray(1), nullptr);
    EXPECT_EQ(topics.coverDic({1, 0}), nullptr);
    ASSERT_NE(topics.coverDic({2, 0}), nullptr);
    EXPECT_EQ(topics.mangaName(*topics.coverDic({2, 0})), std::nullopt);
}

TEST(RecommendCatJson, UnreadableDocumentsGiveAnEmptyRecordAndTheTagPageLogLine) {
    const char* documents[] = {"", "[{\"catName\"", R"({"catName": "x"})"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        RecommendCatJson topics(document);
        EXPECT_EQ(topics.cats(), nullptr);
        EXPECT_EQ(topics.countOfCats(), 0);
        EXPECT_EQ(topics.coverDic({0, 0}), nullptr);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("cover page json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(RecommendCatJson::initWithData(std::nullopt), nullptr);
}

} // namespace
