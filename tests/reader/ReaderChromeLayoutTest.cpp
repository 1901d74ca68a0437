/*
 * Checks ReaderChromeLayout::frames, a pure function that turns a view size, device kind,
 * safe-area flag, bar state and bar or status-strip edges into a frame for every piece of the
 * reader's chrome. One table gives fixed frames per device and orientation, and each case is also
 * checked against rules every layout must keep: the toolbar row's order, screen-covering layers
 * and off-screen positions. A second test follows the red bookmark flag as the status strip moves.
 */
#include <gtest/gtest.h>

#include "Classes/Reader/ReaderChromeLayout.h"

using platform::ui::Rect;
using platform::ui::Size;

namespace {

bool inside(const Rect& r, Size screen) {
    // Edges lying exactly on the screen's bounds still count as inside.
    return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= screen.width && r.maxY() <= screen.height;
}

// The chrome for each device and orientation, with the bars shown and hidden: everything a person can touch
// lies inside the screen while the bars show, the toolbar spans the screen, the night layer covers it.
TEST(ReaderChromeLayoutTest, TheChromeFollowsTheScreenInEveryOrientation) {
    struct Case {
        const char* name;
        Size view;
        bool pad, safeArea, barsShown;
        // Where the navigation bar ends; empty when the bars are hidden.
        std::optional<double> barsBottom;
        Rect toolbar, settings, nextArrow, previousArrow;
        double labelCentreY;
    } cases[] = {
        {"phone portrait, bars",
         {375, 667},
         false,
         false,
         true,
         64,
         {0, 623, 375, 44},
         {331, 0, 44, 44},
         {331, 579, 44, 44},
         {0, 579, 44, 44},
         587},
        {"phone landscape, bars",
         {667, 375},
         false,
         false,
         true,
         44,
         {0, 331, 667, 44},
         {623, 0, 44, 44},
         {623, 287, 44, 44},
         {0, 287, 44, 44},
         295},
        {"phone landscape, full screen",
         {667, 375},
         false,
         false,
         false,
         std::nullopt,
         {0, 375, 667, 44},
         {623, 0, 44, 44},
         {623, 287, 44, 44},
         {0, 287, 44, 44},
         295},
        {"notched phone portrait, bars",
         {375, 812},
         false,
         true,
         true,
         88,
         {0, 746, 375, 66},
         {331, 0, 44, 44},
         {331, 702, 44, 44},
         {0, 702, 44, 44},
         712},
        {"notched phone landscape, bars",
         {812, 375},
         false,
         true,
         true,
         32,
         {0, 309, 812, 66},
         {768, 0, 44, 44},
         {768, 265, 44, 44},
         {0, 265, 44, 44},
         275},
        {"tablet portrait, bars",
         {768, 1024},
         true,
         false,
         true,
         64,
         {0, 980, 768, 44},
         {724, 0, 44, 44},
         {720, 932, 48, 48},
         {0, 932, 48, 48},
         944},
        {"tablet landscape, bars",
         {1024, 768},
         true,
         false,
         true,
         64,
         {0, 724, 1024, 44},
         {980, 0, 44, 44},
         {976, 676, 48, 48},
         {0, 676, 48, 48},
         688},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // statusStripBottom is left at its default in every case.
        ReaderChromeLayout::Input in;
        in.view = c.view;
        in.isPad = c.pad;
        in.safeArea = c.safeArea;
        in.barsShown = c.barsShown;
        in.barsBottom = c.barsBottom;
        const auto f = ReaderChromeLayout::frames(in);
        EXPECT_EQ(f.toolbar, c.toolbar);
        EXPECT_EQ(f.settings, c.settings);
        EXPECT_EQ(f.nextArrow, c.nextArrow);
        EXPECT_EQ(f.previousArrow, c.previousArrow);
        EXPECT_EQ(f.pageLabel.center().y, c.labelCentreY);
        EXPECT_EQ(f.pageLabel.center().x, c.view.width / 2);
        EXPECT_EQ(f.nightLayer, (Rect{0, 0, c.view.width, c.view.height}));
        // The 2-point progress strip uses the toolbar's height rather than its position, so in
        // full screen it stays at 375 - 44 - 2 = 329 while the toolbar moves off.
        EXPECT_EQ(f.progress, (Rect{0, c.view.height - f.toolbar.size.height - 2, c.view.width, 2}));
        // The strip ends where the three buttons begin; the buttons sit within the toolbar.
        EXPECT_EQ(f.thumbStrip.maxX(), f.share.minX());
        EXPECT_EQ(f.share.maxX(), f.bookmark.minX());
        EXPECT_EQ(f.bookmark.maxX(), f.settings.minX());
        EXPECT_EQ(f.settings.maxX(), c.view.width);
        // These must be inside the screen even when the bars are hidden.
        for (const Rect& r : {f.nextArrow, f.previousArrow, f.pageLabel, f.backButton, f.bookmarkFlag})
            EXPECT_TRUE(inside(r, c.view)) << r.origin.x << "," << r.origin.y;
        if (c.barsShown) {
            EXPECT_TRUE(inside(f.toolbar, c.view));
            // Clear of the status bar: below the navigation bar.
            EXPECT_EQ(f.backButton.minY(), *c.barsBottom);
            EXPECT_EQ(f.bookmarkFlag.minY(), *c.barsBottom);
        } else {
            EXPECT_EQ(f.toolbar.minY(), c.view.height) << "just below the screen";
            EXPECT_EQ(f.backButton.minY(), 0);
        }
        // The Away frames are the off-screen places: the next arrow just past the right edge, the
        // previous arrow past the left edge, the flag above the top.
        EXPECT_EQ(f.nextArrowAway.minX(), c.view.width);
        EXPECT_EQ(f.previousArrowAway.maxX(), 0);
        EXPECT_EQ(f.bookmarkFlagAway.maxY(), 0);
    }
}

TEST(ReaderChromeLayoutTest, TheRedBookmarkHangsBelowTheStatusStrip) {
    ReaderChromeLayout::Input in;
    in.view = {375, 667};
    in.barsShown = true;
    in.barsBottom = 64;
    in.statusStripBottom = 84;
    // The status strip's bottom, 84, sets the flag's top over the bars' bottom, 64; the flag is 40
    // square, with its right edge 20 points in from the view's right edge.
    EXPECT_EQ(ReaderChromeLayout::frames(in).bookmarkFlag, (Rect{315, 84, 40, 40}));
    in.barsShown = false;
    in.barsBottom.reset();
    in.statusStripBottom = 20;
    EXPECT_EQ(ReaderChromeLayout::frames(in).bookmarkFlag, (Rect{315, 20, 40, 40}));
    in.statusStripBottom.reset(); // hidden, or along the bottom edge
    // Without a status strip the flag hangs from the top edge.
    EXPECT_EQ(ReaderChromeLayout::frames(in).bookmarkFlag, (Rect{315, 0, 40, 40}));
}

} // namespace
