/*
 * Exercises the downloads screen's user actions against the real download engine, store and files:
 * the delete alerts, deleting chapters or comics with or without their images, deleting around a
 * running chapter, clearing everything, the per-chapter restore button, the global pause button,
 * the thread picker and the cover tap. Each test drives the screen the way a user would: open it,
 * expand a section, enter edit mode, select rows, press an alert button. It then waits with settle
 * or removalsDone before checking the store, the table and the disk. Held image requests keep a
 * chapter in flight so that an action lands mid-download. Some tests flush the store and reset the
 * shared manager so the later checks read what was saved rather than what is in memory.
 */
#include "DownloadsFixture.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHud.h"

using namespace dlscreen;
using platform::localizedString;
using platform::ui::BarButtonSystemItem;
using platform::ui::IndexPath;

namespace {
feedserver::Fault holdFault() {
    feedserver::Fault f;
    f.hold = true;
    return f;
}
} // namespace

// The message depends on the selection: one selected chapter gets the singular question, while all
// five or none selected both fall back to the whole-comic message with the comic's name. The
// buttons are always cancel, records only, then with images.
TEST_F(DownloadsScreenTest, DeleteAlertOffersSelectedChaptersOrTheWholeComic) {
    addRecord("Alpha", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    screen->edit();
    auto& table = *screen->tableView();
    struct Case {
        std::vector<int> selected;
        std::string message;
    };
    const Case cases[] = {
        {{2}, "Delete the selected chapter?"},
        {{0, 1, 2, 3, 4}, platform::localizedFormat("deleteComicItemAll", "Alpha")},
        {{}, platform::localizedFormat("deleteComicItemAll", "Alpha")},
    };
    for (const auto& c : cases) {
        // Clears the previous case's selection, so each case sees exactly its own rows selected.
        for (const auto& ip : table.indexPathsForSelectedRows())
            table.deselectRow(ip);
        for (int r : c.selected)
            table.userSelectRow({0, r});
        screen->deleteComicItem(0);
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), MyComicDownloadedViewController::kDeleteComicAlertTag);
        EXPECT_EQ(alert->message().value_or(""), c.message);
        EXPECT_EQ(alert->buttonTitles(),
                  (std::vector<std::string>{localizedString("cancel"), localizedString("deleteOnlyTask"),
                                            localizedString("keepDlImages")}));
        // Index 0 is cancel, so the record keeps all 5 chapters for the next case, and the screen
        // still remembers comic 0 as the one offered for deletion.
        ASSERT_TRUE(alert->pressButton(0));
        EXPECT_EQ(store()->countOfDownloadedVolsByComicItemIndex(0), 5) << "cancel deletes nothing";
    }
    EXPECT_EQ(screen->deleteComicItemIndex(), 0);
}

TEST_F(DownloadsScreenTest, RecordsOnlyKeepsPageFilesAndWithImagesRemovesThem) {
    const int comicA = comicWith(0, 3, 1);
    // Picks a second comic that differs from A: if the one-chapter lookup returns A's own index,
    // the four-argument lookup is used instead.
    const int comicB = comicA == comicWith(0, 1, 1) ? comicWith(0, 1, 1, 1) : comicWith(0, 1, 1);
    ASSERT_NE(comicA, comicB);
    enqueue(0, comicA, {0, 1, 2});
    // The page list of chapter 1 is in the feed cache, as the detail screen or the reader leave it.
    std::string list = catalogue().pageListDocument(0, comicA, 1);
    // A document that does not already begin with the gzip magic byte (or is shorter than 2 bytes)
    // is compressed, so the cache file is always gzip data.
    if (list.size() < 2 || static_cast<unsigned char>(list[0]) != 0x1f) list = platform::gzipCompress(list);
    ASSERT_TRUE(platform::writeFileAtomically(
        *ComicFileManager::getjsonSavedPath(catalogue().chapterLink(0, comicA, 1)), list));
    enqueue(0, comicB, {0});
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(engine->isAllDone());
    auto folderA = *ComicFileManager::getMangaDirByWebsite(siteName(0), catalogue().comic(0, comicA).name);
    auto folderB = *ComicFileManager::getMangaDirByWebsite(siteName(0), catalogue().comic(0, comicB).name);
    // Save path of a chapter's first page, built the same way the engine names page files, so
    // existence checks follow the real layout.
    auto page = [&](int comic, int chapter) {
        auto pages = catalogue().pages(0, comic, chapter);
        auto name = ComicFileManager::getImageNameByChapter(catalogue().chapter(0, comic, chapter).name,
                                                            pages[0].pId);
        return *ComicFileManager::getMangaImageSavePathByWebsite(siteName(0),
                                                                 catalogue().comic(0, comic).name, name);
    };
    ASSERT_TRUE(std::filesystem::exists(page(comicA, 1)));
    ASSERT_TRUE(std::filesystem::exists(page(comicB, 0)));
    openScreen();

    // Chapter 1 of A with its images: its pages go, the others stay.
    screen->sectionHeaderViewdidTaped(0);
    screen->edit();
    screen->tableView()->userSelectRow({0, 1});
    screen->deleteComicItem(0);
    // Index 2 deletes with images; removalsDone waits for the file removals before the disk is
    // checked.
    ASSERT_TRUE(topAlert()->pressButton(2));
    ASSERT_TRUE(removalsDone());
    EXPECT_FALSE(std::filesystem::exists(page(comicA, 1)));
    EXPECT_TRUE(std::filesystem::exists(page(comicA, 0)));
    EXPECT_TRUE(std::filesystem::exists(page(comicA, 2)));
    // Records shift down after a deletion: two remain, and the record now at index 1 is the
    // chapter with id 2.
    ASSERT_EQ(store()->countOfDownloadedVolsByComicItemIndex(0), 2);
    EXPECT_EQ(store()->downloadedVolumeByVolumeIndex(1, 0)->volumeId(), 2);
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 2);

    // B, records only: the folder stays.
    screen->deleteComicItem(1);
    // Records only: the store drops B but its page file on disk is untouched.
    ASSERT_TRUE(topAlert()->pressButton(1));
    EXPECT_EQ(store()->countOfBooks(), 1);
    EXPECT_TRUE(std::filesystem::exists(page(comicB, 0)));
    // A with its images: its folder goes.
    screen->deleteComicItem(0);
    ASSERT_TRUE(topAlert()->pressButton(2));
    ASSERT_TRUE(removalsDone());
    EXPECT_FALSE(std::filesystem::exists(folderA));
    EXPECT_TRUE(std::filesystem::exists(folderB));
    EXPECT_EQ(store()->countOfBooks(), 0);
    ASSERT_TRUE(screen->emptyInfoLabel());
    EXPECT_TRUE(screen->emptyInfoLabel()->superview());
    // The busy overlay ends in its done state.
    auto hud = platform::ui::ProgressHud::hudFor(*nav->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), localizedString("done"));

    // Kept across a restart.
    store()->flush();
    ComicDownloadedManager::resetSharedForTesting();
    EXPECT_EQ(store()->countOfBooks(), 0);
}

// Deleting the running chapter, a chapter before it or a comic above it: the engine ends with every
// remaining chapter complete and on the right record, and the deleted pages stay deleted.
TEST_F(DownloadsScreenTest, DeletionsAroundTheRunningChapterLeaveTheEngineOnTheRightChapter) {
    enum class What { RunningChapter, EarlierChapter, ComicAbove };
    for (What what : {What::RunningChapter, What::EarlierChapter, What::ComicAbove}) {
        SCOPED_TRACE(static_cast<int>(what));
        // A fresh fixture for each case, so files, records and engine state from the previous case
        // cannot leak in.
        TearDown();
        SetUp();
        prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
        const int above = comicWith(0, 1, 1);
        const int comic = comicWith(0, 3, 2, 1);
        enqueue(0, above, {0});
        auto item = enqueue(0, comic, {0, 1, 2});
        // The comic above and chapter 0 are stored already.
        for (auto& v : *store()->comicItemAtIndex(0)->downloadedVolumesArray())
            v->setPaused(true);
        (*item->downloadedVolumesArray())[0]->setPaused(true);
        openScreen();
        server->setFault("/img/*", holdFault());
        engine->nextVolDownloadBegin();
        // With one request at a time, a single held image means the chapter is mid-download when
        // the deletion happens.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }, 30));
        ASSERT_EQ(engine->currentDownloadingComicItemIndex(), 1);
        ASSERT_EQ(engine->currentDownloadingVolIndex(), 1);
        const auto running = (*item->downloadedVolumesArray())[1];

        // The comic above goes with records only; otherwise row 1 (the running chapter) or row 0
        // (the earlier one) of section 1 is deleted with its images.
        if (what == What::ComicAbove) {
            screen->deleteComicItem(0);
            ASSERT_TRUE(topAlert()->pressButton(1));
        } else {
            screen->sectionHeaderViewdidTaped(1);
            screen->edit();
            screen->tableView()->userSelectRow({1, what == What::RunningChapter ? 1 : 0});
            screen->deleteComicItem(1);
            ASSERT_TRUE(topAlert()->pressButton(2));
            ASSERT_TRUE(removalsDone());
        }
        (*item->downloadedVolumesArray()).front()->setPaused(false);
        server->clearFaults();
        server->releaseHeld();
        // Waits until the engine is idle and the held answer has been delivered, so a late answer
        // to the deleted chapter has had its chance to write.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return !engine->isBusy() && server->heldCount() == 0; }, 60));
        ASSERT_TRUE(settle());
        for (const auto& v : *item->downloadedVolumesArray()) {
            SCOPED_TRACE(v->downloadedVolName().value_or(""));
            EXPECT_EQ(v->downloadedPageCount(), v->pageNum());
            EXPECT_FALSE(v->isFailed());
        }
        // The running chapter's object is still in the array only when it was not the one deleted.
        const bool runningKept = what != What::RunningChapter;
        EXPECT_EQ(std::find(item->downloadedVolumesArray()->begin(), item->downloadedVolumesArray()->end(),
                            running) != item->downloadedVolumesArray()->end(),
                  runningKept);
        // The deleted chapter's first page is looked up by its name and page id; the released
        // answer must not have brought the file back.
        if (!runningKept) {
            // Its pages never came back.
            auto pages = catalogue().pages(0, comic, 1);
            auto name = ComicFileManager::getImageNameByChapter(running->downloadedVolName(), pages[0].pId);
            EXPECT_FALSE(std::filesystem::exists(*ComicFileManager::getMangaImageSavePathByWebsite(
                siteName(0), catalogue().comic(0, comic).name, name)));
        }
    }
}

TEST_F(DownloadsScreenTest, ClearAllWithAChapterInFlightLeavesNoPageFile) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 2);
    const int comic = comicWith(0, 1, 4);
    enqueue(0, comic, {0});
    const auto folder = std::filesystem::path(*ComicFileManager::getWebsiteDir(siteName(0)));
    openScreen();
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    // Two requests at once on a four-page chapter give exactly two held answers when the alert is
    // used.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 2; }, 30));

    screen->edit();
    screen->deleteClicked();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), MyComicDownloadedViewController::kDeleteAllAlertTag);
    EXPECT_EQ(alert->buttonTitles(),
              (std::vector<std::string>{localizedString("cancel"), localizedString("deleteOnlyTask"),
                                        localizedString("clearAll")}));
    // Index 2 is clear all.
    ASSERT_TRUE(alert->pressButton(2));
    // The store and the sections are emptied at once, on the main thread.
    EXPECT_EQ(store()->countOfBooks(), 0);
    EXPECT_TRUE(screen->sectionInfoArray().empty());
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    ASSERT_TRUE(removalsDone());
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    // Runs any remaining main-loop work before counting, so a write queued by a late answer would
    // already show up as a file.
    platform::RunLoop::main().drain();
    std::error_code ec;
    size_t files = 0;
    // The site folder may be gone entirely; the error code keeps the iterator from throwing if it
    // disappears mid-walk.
    if (std::filesystem::exists(folder))
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            files += it->is_regular_file();
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
}

TEST_F(DownloadsScreenTest, RestoreButtonPausesResumesOrRetriesByTheChaptersState) {
    auto item = addRecord("Alpha", {{1, 4}, {0, 4}, {4, 4}, {0, 4}});
    auto& vols = *item->downloadedVolumesArray();
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    // Taps a chapter's restore button; the cell must exist, which needs the section expanded.
    auto press = [&](int row) {
        auto c = cell(0, row);
        ASSERT_TRUE(c);
        c->restoreBtn().sendActions(platform::ui::ControlEvent::TouchUpInside);
    };

    // Waiting chapter: paused.
    press(1);
    EXPECT_TRUE(vols[1]->paused());
    // Paused and incomplete: resumed, and under a global pause everything resumes.
    vols[0]->setPaused(true);
    prefs().setBool(MyComicDownloadedViewController::kOverallPausedKey, true);
    press(0);
    EXPECT_FALSE(vols[0]->paused());
    EXPECT_FALSE(prefs().boolForKey(MyComicDownloadedViewController::kOverallPausedKey));
    EXPECT_EQ(screen->downloadOverallControll()->systemItem(), BarButtonSystemItem::Pause);
    EXPECT_FALSE(vols[1]->paused()) << "play all";
    ASSERT_TRUE(settle());
    // Failed in a finished comic: cleared and taken by the next walk.
    for (int r : {0, 1, 2})
        vols[static_cast<size_t>(r)]->setPaused(true);
    // One past the maximum failure count marks the chapter failed.
    vols[3]->setFailedCount(DownloadedVolume::kMaxFailedCount + 1);
    item->setIsDownloadFinished(true);
    press(3);
    EXPECT_FALSE(vols[3]->isFailed());
    EXPECT_FALSE(item->isDownloadFinished());
    EXPECT_TRUE(engine->isBusy()) << "a walk started";
    ASSERT_TRUE(settle());
    store()->flush();
    ComicDownloadedManager::resetSharedForTesting();
    // Reloaded from the flushed store, chapter 1's pause from the first press is still there.
    EXPECT_TRUE((*store()->comicItemAtIndex(0)->downloadedVolumesArray())[1]->paused()) << "saved";
}

TEST_F(DownloadsScreenTest, RestoreOnTheRunningChapterPausesItsDownload) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 2, 3);
    auto item = enqueue(0, comic, {0, 1});
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    // One request at a time: a single held answer means chapter 0 is the running chapter.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }, 30));
    ASSERT_TRUE(engine->IsDownloadingVolByComicItemIndex(0, 0));
    cell(0, 0)->restoreBtn().sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE((*item->downloadedVolumesArray())[0]->paused());
    // Restore on the running chapter both pauses it and leaves the engine with no current comic.
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
}

TEST_F(DownloadsScreenTest, GlobalPauseAndPlaySetThePreferenceTheButtonAndTheEngine) {
    auto item = addRecord("Alpha", {{0, 2}});
    openScreen();
    EXPECT_EQ(screen->downloadOverallControll()->systemItem(), BarButtonSystemItem::Pause);
    // Each press flips the preference, swaps the bar item between Pause and Play, and pauses or
    // resumes the chapters.
    ASSERT_TRUE(screen->downloadOverallControll()->press());
    EXPECT_TRUE(prefs().boolForKey(MyComicDownloadedViewController::kOverallPausedKey));
    EXPECT_EQ(screen->downloadOverallControll()->systemItem(), BarButtonSystemItem::Play);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItems().front(), screen->downloadOverallControll());
    EXPECT_TRUE((*item->downloadedVolumesArray())[0]->paused());

    ASSERT_TRUE(screen->downloadOverallControll()->press());
    EXPECT_FALSE(prefs().boolForKey(MyComicDownloadedViewController::kOverallPausedKey));
    EXPECT_EQ(screen->downloadOverallControll()->systemItem(), BarButtonSystemItem::Pause);
    EXPECT_FALSE((*item->downloadedVolumesArray())[0]->paused());
}

TEST_F(DownloadsScreenTest, ThreadPickerShowsTheStoredCountAndConfirmStoresTheRow) {
    openScreen();
    struct Case {
        int64_t stored;
        int row;
    };
    // Row r stands for r+1 requests; a stored 4 selects row 3, while 0 and 7 are outside 1 to 6
    // and select row 0.
    for (const Case c : {Case{4, 3}, Case{0, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.stored);
        prefs().setInteger(MyComicDownloadedViewController::kDownloadThreadKey, c.stored);
        ASSERT_TRUE(screen->speedUpItem()->press());
        auto alert = screen->threadAlert();
        ASSERT_TRUE(alert && alert->isShowing());
        EXPECT_EQ(alert->alertTitle(), MyComicDownloadedViewController::kThreadPickerTitle);
        EXPECT_EQ(alert->message(), MyComicDownloadedViewController::kThreadPickerMessage);
        auto picker = screen->threadPickerView();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->numberOfRowsInComponent(0), 6);
        EXPECT_EQ(picker->selectedRowInComponent(0), c.row);
        EXPECT_EQ(screen->titleForRow(*picker, 5, 0), "6");
        // Index 0 cancels: the stored count stays whatever the case set.
        ASSERT_TRUE(alert->pressButton(0));
        EXPECT_EQ(prefs().integerForKey(MyComicDownloadedViewController::kDownloadThreadKey), c.stored);
    }
    ASSERT_TRUE(screen->speedUpItem()->press());
    screen->threadPickerView()->userSelectRow(3, 0);
    // Confirming row 3 stores 4 and hands the new count to the engine at once.
    ASSERT_TRUE(screen->threadAlert()->pressButton(1));
    EXPECT_EQ(prefs().integerForKey(MyComicDownloadedViewController::kDownloadThreadKey), 4);
    EXPECT_EQ(engine->maxCurrentThreadCount(), 4);
}

TEST_F(DownloadsScreenTest, CoverOpensTheDetailSceneWithTheComic) {
    auto item = addRecord("Alpha", {{0, 2}});
    item->setComicCoverUrl(std::string("http://127.0.0.1:1/c.jpg"));
    item->setComicRecentUpdate(std::string("ch 9"));
    openScreen();
    // The detail scene takes its name, cover, latest update, site and item from the record; the
    // detail URL is built from the comic's name.
    header(0)->coverDefult().sendActions(platform::ui::ControlEvent::TouchUpInside);
    auto* detail = pushedDetail(nav.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), "Alpha");
    EXPECT_EQ(detail->comicDetailUrl(), "http://127.0.0.1:1/detail/Alpha");
    EXPECT_EQ(detail->comicCoverUrl(), "http://127.0.0.1:1/c.jpg");
    EXPECT_EQ(detail->latestUpdateVolumeName(), "ch 9");
    EXPECT_EQ(detail->comicWebsite(), "mangachan");
    EXPECT_EQ(detail->comicItem(), item);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
}
