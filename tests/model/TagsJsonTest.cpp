#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Log.h"

namespace {

using Opt = std::optional<std::string>;

constexpr const char* kTags = R"({
  "recommends": [{"tagName": "Hot", "tJLink": "http://127.0.0.1/tag/hot/1.gz"}],
  "allTags": [
    {"tagName": "Action", "tJLink": "http://127.0.0.1/tag/action/1.gz"},
    {"tagName": "Drama", "tJLink": "http://127.0.0.1/tag/drama/1.gz"},
    {"tagName": "Comedy"}
  ]
})";

TEST(TagsJson, TagAccessorsAnswerInsideTheRangeOnly) {
    TagsJson tags(kTags);
    EXPECT_EQ(tags.countOfRecommends(), 1);
    ASSERT_EQ(tags.countOfAllTags(), 3);
    struct Case {
        int64_t i;
        Opt name, link;
    } all[] =
        {
            {-1, {}, {}},
            {0, "Action", "http://127.0.0.1/tag/action/1.gz"},
            {2, "Comedy", {}},
            {3, {}, {}},
        },
      recommended[] = {
          {-1, {}, {}},
          {0, "Hot", "http://127.0.0.1/tag/hot/1.gz"},
          {1, {}, {}},
      };
    for (const auto& c : all) {
        EXPECT_EQ(tags.tagNameOfAlltagsByIndex(c.i), c.name) << c.i;
        EXPECT_EQ(tags.tagJLinkOfAlltagsByIndex(c.i), c.link) << c.i;
    }
    for (const auto& c : recommended) {
        EXPECT_EQ(tags.tagNameOfRecommendsByIndex(c.i), c.name) << c.i;
        EXPECT_EQ(tags.tagJLinkOfRecommendsByIndex(c.i), c.link) << c.i;
    }
}

TEST(TagsJson, MissingOrWrongTypedListsCountZero) {
    TagsJson onlyAll(R"({"allTags": [{"tagName": "A"}]})");
    EXPECT_EQ(onlyAll.countOfRecommends(), 0);
    EXPECT_EQ(onlyAll.recommendTagsArray(), nullptr);
    EXPECT_EQ(onlyAll.tagNameOfRecommendsByIndex(0), std::nullopt);
    EXPECT_EQ(onlyAll.countOfAllTags(), 1);

    TagsJson odd(R"({"recommends": "Hot", "allTags": ["Action", {"tagName": ["x"]}]})");
    EXPECT_EQ(odd.countOfRecommends(), 0);
    EXPECT_EQ(odd.countOfAllTags(), 2);
    EXPECT_EQ(odd.tagNameOfAlltagsByIndex(0), std::nullopt);
    EXPECT_EQ(odd.tagNameOfAlltagsByIndex(1), std::nullopt);
}

TEST(TagsJson, UnreadableDocumentsGiveAnEmptyRecordAndOneLogLine) {
    const char* documents[] = {"", "{\"allTags\": [", R"([{"tagName": "A"}])"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        TagsJson tags(document);
        EXPECT_EQ(tags.dic(), nullptr);
        EXPECT_EQ(tags.countOfRecommends(), 0);
        EXPECT_EQ(tags.countOfAllTags(), 0);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("tags json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(TagsJson::initWithData(std::nullopt), nullptr);
}

} // namespace
