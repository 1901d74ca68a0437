#include <gtest/gtest.h>

#include "Classes/Model/KeyWordsJson.h"
#include "platform/foundation/Log.h"

namespace {

using Names = std::optional<std::vector<std::string>>;

TEST(KeyWordsJson, NamesOfTheFirstEntryForTheLanguage) {
    KeyWordsJson keywords(R"([
      {"lan": "English", "mangas": ["Alpha", "Beta"]},
      {"lan": "Русский", "mangas": ["Гамма", 5, null]},
      {"lan": "English", "mangas": ["Later"]},
      {"lan": "Español"},
      "stray"
    ])");
    struct Case {
        const char* lan;
        Names names;
    } cases[] = {
        {"English", std::vector<std::string>{"Alpha", "Beta"}},
        {"Русский", std::vector<std::string>{"Гамма"}},
        {"Español", std::nullopt},
        {"english", std::nullopt},
        {"Deutsch", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywords.mangaNamesByLan(c.lan), c.names) << c.lan;
}

TEST(KeyWordsJson, UnreadableDocumentsGiveAnEmptyRecordAndOneLogLine) {
    const char* documents[] = {"", "[{", R"({"lan": "English"})"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        KeyWordsJson keywords(document);
        EXPECT_EQ(keywords.keywordsSitesArray(), nullptr);
        EXPECT_EQ(keywords.mangaNamesByLan("English"), std::nullopt);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("keywords json initWithData error is= ")) << lines[0];
    }
    EXPECT_EQ(KeyWordsJson::initWithData(std::nullopt), nullptr);
}

} // namespace
