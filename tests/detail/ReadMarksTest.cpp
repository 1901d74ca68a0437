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

// The second chapter read to its third page, then its next-chapter arrow opens the third, whose page list
// cannot be had: the third chapter's read mark waits for a page that never shows.
class ReadMarksTest : public DetailTest {
protected:
    void openThirdChapterWhosePagesNeverShow() {
        comic = comicWith(4);
        detail = open(comic);
        const int64_t count = detail->countOfVols();
        ASSERT_GE(count, 4);
        second = chName(comic, count - 1 - 1);
        third = chName(comic, count - 1 - 2);
        thirdPosition = count - 1 - 2;

        detail->goToVolume(int64_t{1});
        reader = topReader();
        ASSERT_TRUE(reader);
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return reader->setUpCount() >= 1 && reader->pageViewController(); }, 60));
        reader->pageViewController()->moveToPage(2);
        platform::RunLoop::main().drain();

        const std::string link = catalogue().chapterLink(0, comic, 2);
        server().setFault(link.substr(server().baseUrl().size()), {.status = 404});
        reader->volumeNextButtonClicked();
        next = topReader();
        ASSERT_TRUE(next);
        ASSERT_NE(next, reader);
        EXPECT_EQ(next->chapterName(), third);
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return next->pageListFailedInfo() && next->pageListFailedInfo()->superview(); }, 60));
    }
    // Back to the detail page, every report of the readers applied.
    void backToTheDetail() {
        next->backViewClicked();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return m_nav->topViewController() == detail.get(); }, 30));
        reader.reset();
        next.reset();
        settle();
        ASSERT_TRUE(
            platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }, 30));
        settle();
        Application::shared().layoutIfNeeded();
    }
    bool thirdShownRead() {
        auto button = detail->buttonAtPosition(thirdPosition);
        return button && button->backgroundColor() == ChapterGrid::fillColor(ChapterGrid::CellLook::Read);
    }

    int comic = 0;
    std::shared_ptr<ComicDetail> detail;
    std::string second, third;
    int64_t thirdPosition = 0;
    std::shared_ptr<ComicReaderViewController> reader, next;
};

TEST_F(ReadMarksTest, AChapterLeftWithNoPageShownIsNotMarkedRead) {
    ASSERT_NO_FATAL_FAILURE(openThirdChapterWhosePagesNeverShow());
    ASSERT_NO_FATAL_FAILURE(backToTheDetail());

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
    ASSERT_TRUE(detail->buttonAtPosition(thirdPosition));
    EXPECT_FALSE(thirdShownRead());
}

// While the opened chapter's page list has not come, its read mark waits for a page to show; a save of the
// history made meanwhile for another comic writes no mark for it.
TEST_F(ReadMarksTest, ASaveOfTheHistoryWhileAMarkWaitsWritesNoMarkForTheUnshownChapter) {
    ASSERT_NO_FATAL_FAILURE(openThirdChapterWhosePagesNeverShow());
    settle();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }, 30));
    // The grid shows the opened chapter as read while its mark waits.
    Application::shared().layoutIfNeeded();
    EXPECT_TRUE(thirdShownRead());

    // Another comic's reader reports its progress: the history is saved.
    int other = 0;
    while (other == comic)
        ++other;
    auto otherDetail = std::dynamic_pointer_cast<ComicDetail>(
        Storyboard::main()->instantiateViewController(ComicDetail::kSceneIdentifier));
    ASSERT_TRUE(otherDetail);
    otherDetail->setComicDetailUrl(detailLink(other));
    otherDetail->setComicName(comicName(other));
    otherDetail->setComicWebsite(siteName());
    otherDetail->comicReaderByPageId(3, 0, chName(other, 0), 1);
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return otherDetail->pendingProgressReports() == 0; }, 30));
    history()->flush();

    const auto bytes = history()->getFileDate(ComicHistroyManager::kFileName);
    ASSERT_TRUE(bytes);
    const auto stored = history()->loadBooksArrayFromData(*bytes);
    ASSERT_TRUE(stored);
    bool otherSaved = false, comicSaved = false;
    for (const auto& record : *stored) {
        if (record->comicName() == comicName(other)) otherSaved = true;
        if (record->comicName() != comicName(comic)) continue;
        comicSaved = true;
        EXPECT_TRUE(record->readedChSet().count(second));
        EXPECT_FALSE(record->readedChSet().count(third))
            << "the chapter none of whose pages showed is stored as read";
    }
    EXPECT_TRUE(otherSaved);
    EXPECT_TRUE(comicSaved);

    ASSERT_NO_FATAL_FAILURE(backToTheDetail());
    EXPECT_FALSE(thirdShownRead()) << "taken back with the reader that showed none of its pages";
}

} // namespace
} // namespace detailtest
