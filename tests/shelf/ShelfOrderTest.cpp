/*
 * Checks the shelf's pure helpers with no screen involved: ShelfLayout's tile sizes, insets and
 * search bar widths per device, ShelfOrder's read-time filling, sorting, sticky placing, search
 * ranking, moves, identity lookup and share-prompt rule, and ShelfPageFolder's strict containment
 * of paths. comic() builds a favourite from a name, an optional read time, a new-chapter flag and
 * a website, and names() flattens a list to its names for comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Library/ShelfLayout.h"
#include "Classes/Library/ShelfOrder.h"
#include "Classes/Library/ShelfPageFolder.h"

namespace {

using Items = ShelfOrder::Items;
using DC = ShelfLayout::DeviceClass;

// The URL is built from both website and name.
ComicBooksManager::Item comic(const std::string& name, std::optional<double> read = std::nullopt,
                              bool hasNew = false, const std::string& website = "InkHarbor") {
    auto item = std::make_shared<ComicBookItem>();
    item->setComicName(name);
    item->setWebsite(website);
    item->setComicUrl("http://127.0.0.1/detail/" + website + "/" + name);
    // read is in seconds since the reference date; an item built without it stays undated.
    if (read) item->setReadedDate(platform::Date(*read));
    item->setHasNew(hasNew);
    return item;
}

std::vector<std::string> names(const Items& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i->comicName().value_or("?"));
    return out;
}

TEST(ShelfLayoutTest, TileSizeInsetsAndSearchBarFollowTheDevice) {
    struct Case {
        platform::ui::Idiom idiom;
        double w, h;
        platform::ui::Size tile;
        platform::ui::EdgeInsets insets;
    };
    using platform::ui::Idiom;
    // Each row gives idiom, width, height, expected tile and insets; a 414 x 736 phone, for
    // example, gets 114 x 214 tiles.
    const Case cases[] = {
        {Idiom::Phone, 320, 568, {98, 188}, {10, 3, 10, 3}},
        {Idiom::Phone, 375, 667, {110, 206}, {10, 10, 10, 10}},
        {Idiom::Phone, 375, 812, {110, 206}, {10, 10, 10, 10}},
        // The short side decides before the long one.
        {Idiom::Phone, 414, 736, {114, 214}, {18, 18, 18, 18}},
        {Idiom::Phone, 414, 896, {114, 214}, {18, 18, 18, 18}},
        {Idiom::Pad, 1024, 1366, {213.4375, 350.84765625}, {18, 30, 18, 30}},
        {Idiom::Pad, 834, 1194, {176.5625, 319.15234375}, {18, 30, 18, 30}},
        {Idiom::Pad, 768, 1024, {160, 278}, {18, 30, 18, 30}},
        {Idiom::Pad, 834, 1112, {160, 278}, {18, 30, 18, 30}},
    };
    for (const auto& c : cases) {
        // deviceClass takes height before width, the reverse of the row's w, h order.
        const auto device = ComicTileLayout::deviceClass(c.idiom, c.h, c.w);
        EXPECT_EQ(ShelfLayout::cellSize(device), c.tile) << c.w << "x" << c.h;
        EXPECT_EQ(ShelfLayout::sectionInsets(device), c.insets) << c.w << "x" << c.h;
    }
    // Container width W - 2 * 30: the cap only on the 414-point phones.
    EXPECT_EQ(ShelfLayout::searchBarWidth(DC::LargePhone, 414 - 60), 274);
    EXPECT_EQ(ShelfLayout::searchBarWidth(DC::LargePhone, 300), 220);
    EXPECT_EQ(ShelfLayout::searchBarWidth(DC::TallPhone, 375 - 60), 235);
    EXPECT_EQ(ShelfLayout::searchBarWidth(DC::Tablet, 624), 300);
}

TEST(ShelfOrderTest, ReadTimeFillsDatesByNameAndWebsiteThenPutsNewestFirstAndUndatedLast) {
    Items favourites{comic("undated"), comic("old", 100), comic("fromHistory"), comic("otherSite"),
                     comic("new", 300)};
    // fromHistory matches by name and website and takes 200; the history's otherSite has a
    // different website, so it gives nothing.
    Items history{comic("otherSite", 500, false, "Elsewhere"), comic("fromHistory", 200)};
    ShelfOrder::fillReadTimes(favourites, history);
    EXPECT_FALSE(favourites[3]->readedDate()) << "same name, other website: no date";
    ASSERT_TRUE(favourites[2]->readedDate());
    EXPECT_EQ(favourites[2]->readedDate()->timeIntervalSinceReferenceDate(), 200);
    // Dated items come newest first (new 300, fromHistory 200, old 100), then the undated ones in
    // their earlier order: undated before otherSite.
    ShelfOrder::sortByReadTime(favourites);
    EXPECT_EQ(names(favourites),
              (std::vector<std::string>{"new", "fromHistory", "old", "undated", "otherSite"}));
}

TEST(ShelfOrderTest, AToZComparesBytesAndStickyPlacingKeepsBothGroupsInOrder) {
    Items items{comic("alpha"), comic("Zeta"), comic("beta"), comic("Alpha")};
    // Byte comparison puts every capital letter before every lowercase one, so Zeta comes before
    // alpha.
    ShelfOrder::sortA2Z(items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Alpha", "Zeta", "alpha", "beta"}));

    Items shelf{comic("a"), comic("b", {}, true), comic("c"), comic("d", {}, true), comic("e")};
    // Items with new chapters move to the front in their existing order (b, d), and the rest
    // follow in theirs (a, c, e).
    ShelfOrder::placeStickyUpdates(shelf);
    EXPECT_EQ(names(shelf), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
}

TEST(ShelfOrderTest, SearchRanksByFirstMatchThenLengthAndKeepsStoreOrderOnTies) {
    Items items{comic("xab"), comic("Abc"), comic("ab"), comic("none")};
    // ab matches at position 0 with length 2, Abc at 0 with length 3 and xab at 1; matching
    // ignores case, none is dropped, and an empty query returns nothing.
    EXPECT_EQ(names(ShelfOrder::doSearch(items, "ab")), (std::vector<std::string>{"ab", "Abc", "xab"}));
    EXPECT_TRUE(ShelfOrder::doSearch(items, "").empty());
    // Equal position and length: store order, whichever way round they stand.
    Items ties{comic("abd"), comic("abc"), comic("ABe")};
    // All three match at 0 with length 3, so the store order abd, abc, ABe stands even though abc
    // would sort first.
    EXPECT_EQ(names(ShelfOrder::doSearch(ties, "ab")), (std::vector<std::string>{"abd", "abc", "ABe"}));
    // Lengths count characters, not bytes: "é" is one.
    Items accents{comic("abéé"), comic("abcd1")};
    // abéé has four characters and abcd1 five, so abéé comes first even though it is longer in
    // UTF-8 bytes.
    EXPECT_EQ(names(ShelfOrder::doSearch(accents, "AB")), (std::vector<std::string>{"abéé", "abcd1"}));
}

TEST(ShelfOrderTest, MovesStayInsideTheListAndIdentityFindsTheComicWhereverItWent) {
    Items items{comic("a"), comic("b"), comic("c")};
    // Moving index 0 to 2 takes a out and puts it at the end.
    EXPECT_TRUE(ShelfOrder::moveItem(items, 0, 2));
    EXPECT_EQ(names(items), (std::vector<std::string>{"b", "c", "a"}));
    // A target past the end is clamped: moving the last item to 99 succeeds and leaves the order
    // unchanged.
    EXPECT_TRUE(ShelfOrder::moveItem(items, 2, 99));
    EXPECT_EQ(names(items), (std::vector<std::string>{"b", "c", "a"}));
    // A source outside 0..2 is refused with false, and the list is left alone.
    EXPECT_FALSE(ShelfOrder::moveItem(items, 3, 0));
    EXPECT_FALSE(ShelfOrder::moveItem(items, -1, 0));

    // The identity is taken from the item itself, so positionOf finds it after moves and reports
    // no position once it is removed.
    const auto identity = ShelfOrder::Identity::of(items[1]);
    EXPECT_EQ(ShelfOrder::positionOf(items, identity), 1u);
    ShelfOrder::moveItem(items, 1, 0);
    EXPECT_EQ(ShelfOrder::positionOf(items, identity), 0u);
    items.erase(items.begin());
    EXPECT_FALSE(ShelfOrder::positionOf(items, identity));
}

TEST(ShelfOrderTest, SharePromptAtEveryHundredTwentyUsesOnOldSystemsUntilSharedForThisVersion) {
    struct Case {
        int64_t uses;
        std::optional<std::string> shared;
        int system;
        bool shows;
    };
    // The prompt shows only at a positive multiple of 120 uses, on systems 9 and 10 but not 11,
    // and only when no share is stored or the stored version differs from 1.0.
    const Case cases[] = {
        {120, std::nullopt, 10, true},  {240, std::nullopt, 9, true},   {119, std::nullopt, 10, false},
        {121, std::nullopt, 10, false}, {0, std::nullopt, 10, false},   {120, "1.0", 10, false},
        {120, "0.9", 10, true},         {120, std::nullopt, 11, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShelfOrder::shouldShowSharePrompt(c.uses, c.shared, "1.0", c.system), c.shows)
            << c.uses << " uses, system " << c.system << ", shared " << c.shared.value_or("-");
}

TEST(ShelfPageFolderTest, OnlyFoldersStrictlyBelowTheBaseCount) {
    namespace fs = std::filesystem;
    // The base sits in the system temp folder; EXPECT does not return, so remove_all still runs
    // after a failed check.
    const fs::path base = fs::temp_directory_path() / "shelf-folder-test";
    fs::create_directories(base / "site" / "comic");
    EXPECT_TRUE(ShelfPageFolder::isStrictlyInside((base / "site" / "comic").string(), base.string()));
    EXPECT_FALSE(ShelfPageFolder::isStrictlyInside(base.string(), base.string()));
    // site/.. is the base, which is above site; a purely textual prefix check would have called it
    // inside, so dot segments are resolved first.
    EXPECT_FALSE(
        ShelfPageFolder::isStrictlyInside((base / "site" / "..").string(), (base / "site").string()));
    EXPECT_FALSE(ShelfPageFolder::isStrictlyInside((base / ".." / "x").string(), base.string()));
    // A sibling whose path merely starts with the base's text, shelf-folder-testx, counts as
    // outside.
    EXPECT_FALSE(ShelfPageFolder::isStrictlyInside((base.string() + "x"), base.string()));
    fs::remove_all(base);
}

} // namespace
