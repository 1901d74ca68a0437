// The reader's bars coming and going: the page shown keeps its view and its bitmap, so the display has
// nothing to fetch again and the page never goes blank; a tap while the bars slide leaves them whole.

#include <nlohmann/json.hpp>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;

namespace {

// What the display knows a shown page by: its image view and the serial of the bitmap it sends.
struct ShownPicture {
    uint64_t viewId;
    uint64_t serial;
    const platform::media::Image* bitmap;
    friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
};

class ReaderBars : public ChapterTest {
protected:
    void openReader(bool splash = false) {
        openChapter({.splash = splash});
        clock->advanceBy(1);
    }
    std::vector<ShownPicture> shownPictures() const {
        std::vector<ShownPicture> out;
        for (const auto& c : reader->pageViewController()->viewControllers()) {
            auto page = std::dynamic_pointer_cast<ImageViewController>(c);
            auto view = page ? page->imageView() : nullptr;
            if (!view || !view->image() || !view->image()->bitmap || !view->window()) continue;
            const nlohmann::json sent = *view->image();
            out.push_back({view->viewId(), sent.at("serial").get<uint64_t>(), view->image()->bitmap.get()});
        }
        return out;
    }
    bool barsShown() const { return !nav->isNavigationBarHidden() && !reader->toolBar()->isHidden(); }
};

TEST_F(ReaderBars, TheBarsComingAndGoingAndThePopoverLeaveThePageViewAndItsBitmapAsTheyAre) {
    for (bool scrollMode : {false, true}) {
        SCOPED_TRACE(scrollMode ? "page scroll" : "page curl");
        prefs().setBool("isScrollMode", scrollMode);
        openReader();
        const auto before = shownPictures();
        ASSERT_EQ(before.size(), 1u) << "the first page shows its picture";
        ASSERT_FALSE(barsShown());

        for (bool shown : {true, false, true}) {
            tapMiddle();
            clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
            ASSERT_EQ(barsShown(), shown);
            EXPECT_EQ(shownPictures(), before) << (shown ? "bars shown" : "bars hidden");
        }
        ASSERT_TRUE(platform::ui::Application::shared().tapView(reader->bookPageSettings()->viewId()));
        clock->advanceBy(1);
        ASSERT_TRUE(reader->sharePopOver()) << "the settings popover opened";
        EXPECT_EQ(shownPictures(), before) << "popover open";
        reader->dismissSharePopOver();
        clock->advanceBy(1);
        EXPECT_EQ(shownPictures(), before) << "popover closed";

        reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        platform::RunLoop::main().drain();
    }
}

// Every bar in the state the last tap asked for: the navigation bar, the toolbar and the page label.
TEST_F(ReaderBars, ATapWhileTheBarsSlideLeavesThemAllAsTheTapAsked) {
    openReader(true);
    ASSERT_TRUE(barsShown()) << "the animated opening shows the bars a moment";
    auto label = reader->pageIndicatorLabel();
    auto whole = [&](bool shown) {
        EXPECT_EQ(barsShown(), shown);
        EXPECT_EQ(nav->isNavigationBarHidden(), !shown);
        EXPECT_EQ(reader->toolBar()->isHidden(), !shown);
        EXPECT_EQ(label->isHidden(), !shown);
    };
    // The opening's own slide away, and a tap halfway through it.
    clock->advanceBy(ComicReaderViewController::kSplashFullScreenDelay);
    clock->advanceBy(ComicReaderViewController::kSplashFullScreenAnimation / 2);
    tapMiddle();
    clock->advanceBy(1);
    whole(true);
    // Hidden, and shown again halfway through the slide.
    tapMiddle();
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation / 2);
    tapMiddle();
    clock->advanceBy(1);
    whole(true);
    // Shown, and hidden again halfway through the slide.
    tapMiddle();
    clock->advanceBy(1);
    whole(false);
    tapMiddle();
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation / 2);
    tapMiddle();
    clock->advanceBy(1);
    whole(false);
}

// A container built again for another reading mode shows the page's bitmap that the display already has,
// under the new page view, instead of a second decode the display would fetch anew.
TEST_F(ReaderBars, AContainerBuiltForAnotherModeShowsTheBitmapAlreadyShown) {
    openReader();
    const auto curl = shownPictures();
    ASSERT_EQ(curl.size(), 1u);
    prefs().setBool("isScrollMode", true);
    reader->switchPageMode(1, false, false);
    const auto scroll = shownPictures();
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_NE(scroll[0].viewId, curl[0].viewId) << "a new page view";
    EXPECT_EQ(scroll[0].bitmap, curl[0].bitmap);
    EXPECT_EQ(scroll[0].serial, curl[0].serial);

    // A page file written again is read again.
    auto path = pagePath(0, comic, chapter, 0);
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(platform::writeFileAtomically(path, *bytes + std::string(16, '\0')));
    prefs().setBool("isScrollMode", false);
    reader->switchPageMode(0, false, false);
    const auto again = shownPictures();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].serial, curl[0].serial);
}

} // namespace
