#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Classes/Model/SearchItem.h"

namespace {

using Text = std::optional<std::string_view>;

struct Texts {
    Text name, author, cover, latest, site, mJLink;
};

Texts textsOf(const SearchItem& item) {
    return {item.name(), item.author(), item.cover(), item.latest(), item.site(), item.mJLink()};
}

void expectTexts(const SearchItem& item, const Texts& want, const char* label) {
    const Texts got = textsOf(item);
    EXPECT_EQ(got.name, want.name) << label;
    EXPECT_EQ(got.author, want.author) << label;
    EXPECT_EQ(got.cover, want.cover) << label;
    EXPECT_EQ(got.latest, want.latest) << label;
    EXPECT_EQ(got.site, want.site) << label;
    EXPECT_EQ(got.mJLink, want.mJLink) << label;
}

// Items sharing one block of texts: a copy that is changed keeps the others as they were, a text can be
// set from the item's own texts, and absent differs from empty.
TEST(SearchItem, ChangingOneOfItemsSharingTheirTextsLeavesTheOthersAsTheyWere) {
    // Two rows in one block: "Moon|Ann|site" and "Sun||site" with no author for the second.
    auto block = std::make_shared<const std::string>("siteMoonAnnSun");
    SearchItem::Spans first{}, second{};
    first[SearchItem::Site] = second[SearchItem::Site] = {0, 4, true};
    first[SearchItem::Name] = {4, 4, true};
    first[SearchItem::Author] = {8, 3, true};
    second[SearchItem::Name] = {11, 3, true};
    second[SearchItem::Cover] = {11, 0, true}; // empty
    const SearchItem moon(block, first), sun(block, second);
    expectTexts(moon, {"Moon", "Ann", std::nullopt, std::nullopt, "site", std::nullopt}, "moon");
    expectTexts(sun, {"Sun", std::nullopt, "", std::nullopt, "site", std::nullopt}, "sun");

    struct Case {
        const char* label;
        void (*change)(SearchItem&);
        Texts want;
    };
    const Case cases[] = {
        {"a new name",
         [](SearchItem& i) { i.setName("Moonlight"); },
         {"Moonlight", "Ann", std::nullopt, std::nullopt, "site", std::nullopt}},
        {"the name removed",
         [](SearchItem& i) { i.setName(std::nullopt); },
         {std::nullopt, "Ann", std::nullopt, std::nullopt, "site", std::nullopt}},
        {"an empty author",
         [](SearchItem& i) { i.setAuthor(""); },
         {"Moon", "", std::nullopt, std::nullopt, "site", std::nullopt}},
        {"the link set from its own name",
         [](SearchItem& i) { i.setMJLink(i.name()); },
         {"Moon", "Ann", std::nullopt, std::nullopt, "site", "Moon"}},
        {"the name set from its own author",
         [](SearchItem& i) { i.setName(i.author()); },
         {"Ann", "Ann", std::nullopt, std::nullopt, "site", std::nullopt}},
    };
    for (const auto& c : cases) {
        SearchItem changed = moon;
        c.change(changed);
        expectTexts(changed, c.want, c.label);
        expectTexts(moon, {"Moon", "Ann", std::nullopt, std::nullopt, "site", std::nullopt}, c.label);
        expectTexts(sun, {"Sun", std::nullopt, "", std::nullopt, "site", std::nullopt}, c.label);
    }
}

TEST(SearchItem, ACopyKeepsItsTextsAfterTheBlockAndTheOtherItemsAreGone) {
    SearchItem kept;
    {
        SearchItem::Spans spans{};
        spans[SearchItem::Name] = {4, 4, true};
        const SearchItem made(
            std::make_shared<const std::string>(std::string("siteMoon") + std::string(64, 'x')), spans);
        kept = made;
    }
    EXPECT_EQ(kept.name(), "Moon");
    EXPECT_EQ(kept.site(), std::nullopt);
}

TEST(SearchItem, AFreshItemHasNoTextsAndItsNumbersAreZero) {
    SearchItem item;
    expectTexts(item, {}, "fresh");
    EXPECT_EQ(item.isOn(), std::nullopt);
    EXPECT_EQ(item.rn(), 0);
    EXPECT_EQ(item.length(), 0);
    item.setSite("web");
    item.setLatest("Ch 3");
    expectTexts(item, {std::nullopt, std::nullopt, std::nullopt, "Ch 3", "web", std::nullopt}, "two set");
}

} // namespace
