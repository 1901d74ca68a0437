// A chapter counts as read once a page of it has shown: a reader that leaves a chapter whose page list
// never came, with no page of it shown, leaves no read mark on the history or the grid.
#include "tests/detail/DetailFixture.h"

#include "Classes/Detail/ChapterGrid.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace detailtest {
namespace {

TEST_F(DetailTest, AChapterLeftWithNoPageShownIsNotMarkedRead) {
    const int comic = comicWith(4);
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    ASSERT_GE(count, 4);
    const std::string second = chName(comic, count - 1 - 1), third = chName(comic, count - 1 - 2);

    // The second chapter read to its third page.
    detail->goToVolume(int64_t{1});
    auto reader = topReader();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return reader->setUpCount() >= 1 && reader->pageViewController(); }, 60));
    reader->pageViewController()->moveToPage(2);
    platform::RunLoop::main().drain();

    // Its next-chapter arrow opens the third chapter, whose page list cannot be had.
    const std::string link = catalogue().chapterLink(0, comic, 2);
    server().setFault(link.substr(server().baseUrl().size()), {.status = 404});
    reader->volumeNextButtonClicked();
    auto next = topReader();
    ASSERT_TRUE(next);
    ASSERT_NE(next, reader);
    EXPECT_EQ(next->chapterName(), third);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return next->pageListFailedInfo() && next->pageListFailedInfo()->superview(); }, 60));

    // Back to the detail page.
    next->backViewClicked();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return m_nav->topViewController() == detail.get(); }, 30));
    reader.reset();
    next.reset();
    settle();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }, 30));
    settle();
    Application::shared().layoutIfNeeded();

    const int64_t at = history()->indexOfComicBook(comicName(comic), siteName());
    ASSERT_GE(at, 0);
    const auto& read = history()->comicBookAtIndex(at)->readedChSet();
    EXPECT_TRUE(read.count(second));
    EXPECT_FALSE(read.count(third)) << "a chapter none of whose pages showed is in the history's read set";
    EXPECT_FALSE(detail->comicItemForContinueRead()->readedChSet().count(third));
    // Stored so as well.
    ComicHistroyManager::resetSharedForTesting();
    const int64_t stored = history()->indexOfComicBook(comicName(comic), siteName());
    ASSERT_GE(stored, 0);
    EXPECT_FALSE(history()->comicBookAtIndex(stored)->readedChSet().count(third));

    // The grid does not paint the third chapter grey.
    ASSERT_TRUE(detail->isDescendingOrder());
    auto thirdButton = detail->buttonAtPosition(count - 1 - 2);
    ASSERT_TRUE(thirdButton);
    EXPECT_NE(thirdButton->backgroundColor(), ChapterGrid::fillColor(ChapterGrid::CellLook::Read, false));
}

} // namespace
} // namespace detailtest
