#include "DownloadsFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"

using namespace dlscreen;
using platform::localizedString;
using platform::ui::IndexPath;

namespace {
std::string stateText(SectionHeaderView& h) {
    return h.downloadedVolsCountLabel().text();
}
} // namespace

TEST_F(DownloadsScreenTest, EmptyStoreShowsTheNoteUntilAComicIsQueued) {
    openScreen();
    ASSERT_TRUE(screen->emptyInfoLabel());
    EXPECT_TRUE(screen->emptyInfoLabel()->superview());
    EXPECT_EQ(screen->emptyInfoLabel()->text(), localizedString("emptyNote"));
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone);

    addRecord("Alpha", {{1, 2}});
    platform::NotificationCenter::defaultCenter().post(
        MyComicDownloadedViewController::kDataChangedNotification);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(screen->emptyInfoLabel()->superview());
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    EXPECT_EQ(screen->sectionInfoArray().size(), 1u);
}

TEST_F(DownloadsScreenTest, EngineDelegateOnlyWhileOnScreen) {
    openScreen();
    EXPECT_EQ(engine->comicDownloaderDelegate().get(), static_cast<ComicDownloaderDelegate*>(screen.get()));
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    EXPECT_FALSE(engine->comicDownloaderDelegate());
    // Off screen, a data change reloads the list without taking the delegate back.
    platform::NotificationCenter::defaultCenter().post(
        MyComicDownloadedViewController::kDataChangedNotification);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(engine->comicDownloaderDelegate());
}

TEST_F(DownloadsScreenTest, RowsShowTheirRecordsAndLowerOvercounts) {
    auto item = addRecord("Alpha", {{12, 10}, {3, 7}, {2, 5}, {0, 0}});
    (*item->downloadedVolumesArray())[2]->setPaused(true);
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    struct Expect {
        int row;
        const char* percent;
        const char* stateKey;
    };
    for (const Expect& e : {Expect{0, "100%", "done"}, Expect{1, "42%", "waiting"},
                            Expect{2, "40%", "paused"}, Expect{3, "0%", "done"}}) {
        SCOPED_TRACE(e.row);
        auto c = cell(0, e.row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->progressText().text(), e.percent);
        EXPECT_EQ(c->statusLabel().text(), localizedString(e.stateKey));
        EXPECT_EQ(c->restoreBtn().indexPath(), (IndexPath{0, e.row}));
        EXPECT_FALSE(std::isnan(c->downloadProgressBar().progress()));
    }
    EXPECT_EQ((*item->downloadedVolumesArray())[0]->downloadedPageCount(), 10);
}

TEST_F(DownloadsScreenTest, HeadersShowTheFirstMatchingStateAndAReusedHeaderShowsItsState) {
    addRecord("Waiting", {{1, 4}});
    auto paused = addRecord("Paused", {{1, 4}});
    (*paused->downloadedVolumesArray())[0]->setPaused(true);
    addRecord("Done", {{4, 4}, {2, 2}});
    openScreen();

    auto waiting = header(0);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(stateText(*waiting), localizedString("waiting"));
    EXPECT_FALSE(waiting->progressBar().isHidden());
    EXPECT_EQ(waiting->statusLabel().text(), "1 / 4");
    EXPECT_FLOAT_EQ(waiting->progressBar().progress(), 0.25);

    EXPECT_EQ(stateText(*header(1)), localizedString("paused"));
    EXPECT_FALSE(header(1)->progressBar().isHidden());

    auto done = header(2);
    EXPECT_EQ(stateText(*done), platform::localizedFormat("loadDoneMsg", 2, 6));
    EXPECT_TRUE(done->progressBar().isHidden());
    EXPECT_TRUE(done->statusLabel().isHidden());

    // Edit mode comes first, with the chapter count; the headers' delete buttons show.
    screen->edit();
    EXPECT_EQ(stateText(*header(2)), platform::localizedFormat("editingItemMsg", 2));
    EXPECT_FALSE(header(2)->deleteComicItemBtn().isHidden());
    EXPECT_TRUE(header(2)->progressBar().isHidden());
    screen->edit();
    EXPECT_TRUE(header(2)->deleteComicItemBtn().isHidden());

    // Under a global pause a comic with runnable chapters has no state to show...
    prefs().setBool(MyComicDownloadedViewController::kOverallPausedKey, true);
    screen->reloadView();
    auto none = header(0);
    EXPECT_TRUE(none->downloadedVolsCountLabel().isHidden());
    EXPECT_TRUE(none->progressBar().isHidden());
    // ...and the header reused afterwards shows its state again.
    prefs().setBool(MyComicDownloadedViewController::kOverallPausedKey, false);
    screen->reloadView();
    auto later = header(0);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->downloadedVolsCountLabel().isHidden());
    EXPECT_EQ(stateText(*later), localizedString("waiting"));
}

TEST_F(DownloadsScreenTest, OpeningClosingAndDeletingKeepOneSectionOpen) {
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        addRecord(name, {{0, 2}, {0, 3}});
    openScreen();
    auto& table = *screen->tableView();

    // A tap outside the ring opens, through the header's own recogniser.
    auto h5 = header(5);
    ASSERT_TRUE(h5);
    h5->toggleOpenWithUserAction(true);
    EXPECT_EQ(screen->openSectionIndex(), 5);
    EXPECT_EQ(table.numberOfRows(5), 2);
    EXPECT_TRUE(header(5)->disclosureButton().isSelected());

    screen->sectionHeaderViewdidTaped(2);
    EXPECT_EQ(screen->openSectionIndex(), 2);
    EXPECT_EQ(table.numberOfRows(5), 0);
    EXPECT_EQ(table.numberOfRows(2), 2);
    EXPECT_FALSE(header(5)->disclosureButton().isSelected());

    // A reload keeps it open.
    screen->reloadView();
    EXPECT_EQ(screen->openSectionIndex(), 2);
    EXPECT_TRUE(screen->sectionInfoArray()[2]->open);
    EXPECT_EQ(table.numberOfRows(2), 2);

    // Deleting a comic above keeps the same comic open.
    screen->deleteComicItem(0);
    ASSERT_TRUE(topAlert()->pressButton(1));
    EXPECT_EQ(screen->openSectionIndex(), 1);
    EXPECT_EQ(store()->comicItemAtIndex(1)->comicName(), "C");
    EXPECT_EQ(table.numberOfRows(1), 2);
    // Deleting one below changes nothing; the open one closes.
    screen->deleteComicItem(3);
    ASSERT_TRUE(topAlert()->pressButton(1));
    EXPECT_EQ(screen->openSectionIndex(), 1);
    screen->deleteComicItem(1);
    ASSERT_TRUE(topAlert()->pressButton(1));
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone);
    EXPECT_EQ(store()->countOfBooks(), 3);
    for (int s = 0; s < table.numberOfSections(); ++s)
        if (auto h = header(s)) {
            EXPECT_EQ(h->section(), s);
        }

    // Closing; a section without a record changes nothing.
    screen->sectionHeaderViewdidTaped(0);
    screen->sectionHeaderViewdidTaped(0);
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone);
    EXPECT_EQ(table.numberOfRows(0), 0);
    screen->sectionHeaderViewdidTaped(9);
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone);
}

TEST_F(DownloadsScreenTest, ProgressReportsFollowTheEngineFromTheFeedServer) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 1, 3);
    auto item = enqueue(0, comic, {0});
    const int pages = catalogue().chapter(0, comic, 0).pageCount;
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    server->setFault("/img/*", feedserver::Fault{0, true});

    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }, 30));
    server->clearFaults();
    server->releaseHeld();
    // The first written page shows on the row and the header while the chapter runs.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return (*item->downloadedVolumesArray())[0]->downloadedPageCount() >= 1; }, 30));
    ASSERT_TRUE(settle());
    auto c = cell(0, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->progressText().text(), "100%");
    EXPECT_EQ(c->statusLabel().text(), localizedString("done"));
    EXPECT_DOUBLE_EQ(c->downloadProgressBar().progress(), 1.0);
    auto h = header(0);
    EXPECT_TRUE(h->progressBar().isHidden());
    EXPECT_EQ(stateText(*h), platform::localizedFormat("loadDoneMsg", 1, pages));
    // On screen the engine leaves the all-done toast to the screen.
    EXPECT_TRUE(engine->isAllDone());
}

TEST_F(DownloadsScreenTest, ReportsInEditModeChangeNothingOnScreen) {
    auto item = addRecord("Alpha", {{1, 4}});
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    screen->edit();
    auto c = cell(0, 0);
    ASSERT_TRUE(c);
    const std::string before = c->progressText().text();
    auto v = (*item->downloadedVolumesArray())[0];
    v->setDownloadedPageCount(3);
    screen->progressRefreshByVol(v, 0, 0);
    EXPECT_EQ(c->progressText().text(), before);
    EXPECT_EQ(stateText(*header(0)), platform::localizedFormat("editingItemMsg", 1));

    screen->edit();
    c = cell(0, 0);
    v->setDownloadedPageCount(3);
    screen->progressRefreshByVol(v, 0, 0);
    EXPECT_EQ(c->progressText().text(), "75%");
    EXPECT_EQ(c->statusLabel().text(), localizedString("downloading"));
    EXPECT_EQ(header(0)->statusLabel().text(), "3 / 4");
}

TEST_F(DownloadsScreenTest, ATapOnTheRingPausesThenPlaysTheComicAndSavesIt) {
    auto item = addRecord("Alpha", {{1, 4}, {0, 2}});
    openScreen();
    auto h = header(0);
    ASSERT_TRUE(h);
    ASSERT_FALSE(h->progressBar().isHidden());
    const auto ring = h->progressBar().frame();
    const auto inWindow = h->contentView().convertPointTo(ring.center(), nullptr);
    ASSERT_TRUE(platform::ui::Application::shared().handleTap(inWindow));
    for (const auto& v : *item->downloadedVolumesArray())
        EXPECT_TRUE(v->paused());
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone) << "the tap did not open";
    store()->flush();
    ComicDownloadedManager::resetSharedForTesting();
    EXPECT_TRUE((*store()->comicItemAtIndex(0)->downloadedVolumesArray())[0]->paused()) << "saved";

    screen->reloadView();
    screen->progressBarTaped(0);
    for (const auto& v : *store()->comicItemAtIndex(0)->downloadedVolumesArray())
        EXPECT_FALSE(v->paused());
}

TEST_F(DownloadsScreenTest, EditModeSwapsBarsAndRetitlesTheDeleteButton) {
    addRecord("Alpha", {{0, 2}, {0, 2}, {0, 2}});
    openScreen();
    auto& item = screen->navigationItem();
    EXPECT_EQ(item.leftBarButtonItems().size(), 2u);
    EXPECT_EQ(item.rightBarButtonItems().size(), 2u);
    screen->sectionHeaderViewdidTaped(0);
    screen->edit();
    EXPECT_EQ(screen->editItem()->title(), localizedString("editDone"));
    ASSERT_EQ(item.rightBarButtonItems().size(), 1u);
    EXPECT_EQ(item.rightBarButtonItems()[0]->title(), localizedString("deleteAll"));
    EXPECT_EQ(item.leftBarButtonItems().size(), 1u);
    EXPECT_EQ(screen->title().value_or(""), "");

    auto& table = *screen->tableView();
    ASSERT_TRUE(table.userSelectRow({0, 0}));
    EXPECT_EQ(header(0)->deleteComicItemBtn().title(), platform::localizedFormat("deletePartial", 1));
    table.userSelectRow({0, 1});
    table.userSelectRow({0, 2});
    EXPECT_EQ(header(0)->deleteComicItemBtn().title(), localizedString("delete"));
    table.userSelectRow({0, 2});
    EXPECT_EQ(header(0)->deleteComicItemBtn().title(), platform::localizedFormat("deletePartial", 2));
    table.userSelectRow({0, 1});
    table.userSelectRow({0, 0});
    EXPECT_EQ(header(0)->deleteComicItemBtn().title(), localizedString("delete"));

    // A long press that begins leaves edit mode again.
    auto press = screen->tableView()->gestureRecognizers().front();
    press->deliver(platform::ui::GestureState::Began, {10, 10});
    EXPECT_FALSE(screen->editing());
    EXPECT_EQ(screen->title().value_or(""), localizedString("myDownload"));
    EXPECT_EQ(item.rightBarButtonItems().size(), 2u);
}
