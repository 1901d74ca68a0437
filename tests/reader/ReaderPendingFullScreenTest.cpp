// The reader slides into full screen on its own a moment after an animated opening and after a return
// from an ad; a reader who toggles the bars before that keeps them the way the last tap left them.

#include "Classes/Reader/ReaderAdRules.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;

namespace {

class ReaderPendingFullScreen : public ChapterTest {
protected:
    void openReader(bool splash) { openChapter({.splash = splash}); }
    // Taps made one slide apart, then long enough for any slide into full screen due to have run.
    void tapThenWait(int taps) {
        const double step = ComicReaderViewController::kFullScreenAnimation + 0.05;
        for (int i = 0; i < taps; ++i) {
            tapMiddle();
            clock->advanceBy(step);
        }
        clock->advanceBy(ComicReaderViewController::kSplashFullScreenDelay + 1);
        clock->advanceBy(ComicReaderViewController::kSplashFullScreenAnimation + 1);
    }
    bool barsShown() const { return !nav->isNavigationBarHidden() && !reader->toolBar()->isHidden(); }
    void expectBars(bool shown) {
        EXPECT_EQ(barsShown(), shown);
        EXPECT_EQ(reader->pageIndicatorLabel()->isHidden(), !shown);
    }
};

// Taps made before the opening's slide away is due, and how the bars end.
struct OpeningCase {
    int taps;
    bool shown;
};

class ReaderOpeningBars : public ReaderPendingFullScreen,
                          public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(ReaderOpeningBars, TapsBeforeTheOpeningsSlideAwayAreNotUndoneByIt) {
    const auto c = GetParam();
    openReader(true);
    ASSERT_TRUE(barsShown()) << "the animated opening shows the bars a moment";
    ASSERT_LT(c.taps * (ComicReaderViewController::kFullScreenAnimation + 0.05),
              ComicReaderViewController::kSplashFullScreenDelay);
    tapThenWait(c.taps);
    expectBars(c.shown);
}

INSTANTIATE_TEST_SUITE_P(Taps, ReaderOpeningBars,
                         ::testing::Values(OpeningCase{0, false}, OpeningCase{1, false}, OpeningCase{2, true},
                                           OpeningCase{3, false}),
                         [](const auto& info) { return std::to_string(info.param.taps) + "Taps"; });

TEST_F(ReaderPendingFullScreen, BarsShownRightAfterAReturnFromAnAdStayShown) {
    openReader(false);
    ASSERT_FALSE(barsShown());
    // Back long after the click: the banner goes and full screen follows a moment later.
    ComicReaderViewController::setAdsClicked(true);
    clock->advanceBy(ReaderAdRules::kAwayVisitSeconds + 1);
    reader->enterForeground(false);
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation + 0.05);
    ASSERT_LT(ComicReaderViewController::kFullScreenAnimation + 0.05,
              ComicReaderViewController::kEnterFullScreenAfterReturn);
    tapThenWait(1);
    expectBars(true);
}

} // namespace
