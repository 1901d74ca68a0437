// Documents from outside nested far deeper than any real one, under the keys each reader looks at: every
// reader refuses them with its log line instead of recursing once per level on the caller's stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Classes/App/AppEntrance.h"
#include "Classes/Model/APPNoteJson.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/CoverPageJson.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/KeyWordsJson.h"
#include "Classes/Model/LisensedJson.h"
#include "Classes/Model/RecommendCatJson.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {

// `levels` arrays, one inside the next, with a string innermost ("[[[\"x\"]]]").
std::string nested(int levels) {
    return std::string(static_cast<size_t>(levels), '[') + "\"x\"" +
           std::string(static_cast<size_t>(levels), ']');
}

// Where a deep value sits in each document: `$` is replaced by it.
std::string with(std::string document, const std::string& value) {
    return document.replace(document.find('$'), 1, value);
}

struct Reader {
    const char* name;
    const char* document;
    // True when the reader kept nothing of the document.
    std::function<bool(const std::string&)> keepsNothing;
};

TEST(DeepDocuments, EveryJsonReaderRefusesNestingPastItsBoundWithALogLine) {
    const Reader readers[] = {
        {"configuration", R"({"mangaSource": [{"lan": "English", "websites": [{"name": $}]}]})",
         [](const std::string& d) { return AppEntrance(d).dic() == nullptr; }},
        {"index feed", R"([{"name": "A", "genres": $}])",
         [](const std::string& d) { return IndexItemJson(d).countOfIndexItems() == 0; }},
        {"cover page", R"({"mangas": [{"name": $}]})",
         [](const std::string& d) { return CoverPageJson(d).dic() == nullptr; }},
        {"take-down list", R"([{"country": "ALL", "mangas": $}])",
         [](const std::string& d) { return LisensedJson(d).lisenseArray() == nullptr; }},
        {"notice", R"({"noteId": "1", "noteMessage": $})",
         [](const std::string& d) { return APPNoteJson(d).dic() == nullptr; }},
        {"topics", R"([{"title": "T", "mangas": [$]}])",
         [](const std::string& d) { return RecommendCatJson(d).cats() == nullptr; }},
        {"page list", R"([{"pId": "1", "url": $}])",
         [](const std::string& d) { return ChapterJson(d).countOfPages() == 0; }},
        {"tag list", R"({"recommends": [$], "allTags": []})",
         [](const std::string& d) { return TagsJson(d).dic() == nullptr; }},
        {"keywords", R"([{"lan": "English", "mangas": $}])",
         [](const std::string& d) { return KeyWordsJson(d).keywordsSitesArray() == nullptr; }},
        {"detail", R"({"chs": [{"cName": $}], "peopleRead": []})",
         [](const std::string& d) { return DetailJson(d).dic() == nullptr; }},
    };
    struct Depth {
        int levels;
        bool refused;
    };
    // The bound counts the document's own levels too, so the deep value may take a few less.
    const Depth depths[] = {{20000, true}, {200000, true}, {platform::kMaxJsonDepth + 1, true}, {500, false}};
    for (const auto& reader : readers) {
        for (const auto& depth : depths) {
            SCOPED_TRACE(std::string(reader.name) + " at " + std::to_string(depth.levels));
            platform::Log::Capture log;
            const bool nothing = reader.keepsNothing(with(reader.document, nested(depth.levels)));
            EXPECT_EQ(log.contains(platform::kJsonTooDeep), depth.refused);
            if (depth.refused) {
                EXPECT_TRUE(nothing);
            }
        }
    }
}

TEST(DeepDocuments, PropertyListsNestedPastTheBoundAreRefused) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$top</key>";
    for (int i = 0; i < 20000; ++i)
        xml += "<array>";
    xml += "<true/>";
    for (int i = 0; i < 20000; ++i)
        xml += "</array>";
    xml += "</dict></plist>";
    EXPECT_EQ(platform::parsePropertyList(xml), std::nullopt);
}

} // namespace
