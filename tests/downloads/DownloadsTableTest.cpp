/*
 * Drives the Downloads screen end to end through DownloadsScreenTest. Records are seeded with
 * addRecord or queued against the feed server with comicWith and enqueue, the screen is opened on
 * the navigation stack, and checks read the header and cell views the table builds. The tests
 * cover the empty note, when the screen holds the engine's delegate slot, row and header states,
 * and opening, closing and deleting sections. They also cover live progress from real downloads,
 * edit mode, pausing from the ring, the all-done toast, search, rotation, cover Referers,
 * first-use hints and page-count layout.
 */
#include "Classes/Catalogue/SearchComicsViewController.h"
#include "Classes/Catalogue/SearchScenes.h"
#include "DownloadsFixture.h"

#include "Classes/App/AppEntrance.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/Toast.h"

using namespace dlscreen;
using platform::localizedString;
using platform::ui::IndexPath;

namespace {
// Reads the header's state line, which holds a state name, a chapters-and-pages summary or, in
// edit mode, the chapter count alone.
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
    // The screen learns of the new record only through the data-changed notification. Draining the
    // main loop lets any work the observer queued run before the checks.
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
    // The four chapters cover the row cases: an overcount (12 of 10), a waiting chapter (3 of 7,
    // shown as 42%), a paused one (2 of 5, 40%) and an empty chapter that reads 0% and done.
    auto item = addRecord("Alpha", {{12, 10}, {3, 7}, {2, 5}, {0, 0}});
    (*item->downloadedVolumesArray())[2]->setPaused(true);
    openScreen();
    // Rows exist only for the open section, so section 0 is opened before its cells are read.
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
    // Each of the three comics gives one header state: an unpaused, unfinished chapter reads
    // waiting, the paused one reads paused, and the finished one shows the summary.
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
    // The summary totals pages over chapters: 4 + 2 gives 6.
    EXPECT_EQ(stateText(*done), "2 chapters, 6 pages");
    EXPECT_TRUE(done->progressBar().isHidden());
    EXPECT_TRUE(done->statusLabel().isHidden());

    // Edit mode comes first, with the chapter count; the headers' delete buttons show.
    screen->edit();
    EXPECT_EQ(stateText(*header(2)), "2 chapters");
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
    // The header fetched after the flag is cleared must have its state label visible again. Hiding
    // it under the global pause must not stick to the view.
    auto later = header(0);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->downloadedVolsCountLabel().isHidden());
    EXPECT_EQ(stateText(*later), localizedString("waiting"));
}

TEST_F(DownloadsScreenTest, OpeningClosingAndDeletingKeepOneSectionOpen) {
    // Six comics, each with two unfinished chapters, give sections 0 to 5 of two rows each once
    // opened.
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

    // Opening 2 while 5 is open closes 5, so only one section has rows.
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
    // Uses one thread and one chapter. The test waits until the server holds one image request
    // under the fault, then clears the fault and releases it so the chapter runs to the end.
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
    // With a single chapter the summary uses "chapter" and takes the page count from the
    // catalogue.
    EXPECT_EQ(stateText(*h), "1 chapter, " + std::to_string(pages) + " pages");
    // On screen the engine leaves the all-done toast to the screen.
    EXPECT_TRUE(engine->isAllDone());
}

TEST_F(DownloadsScreenTest, ReportsInEditModeChangeNothingOnScreen) {
    auto item = addRecord("Alpha", {{1, 4}});
    openScreen();
    screen->sectionHeaderViewdidTaped(0);
    // In edit mode progressRefreshByVol leaves the row text alone, and the header keeps the
    // chapter count. Once edit mode ends, the same report gives 3 of 4: 75%, downloading and "3 /
    // 4".
    screen->edit();
    auto c = cell(0, 0);
    ASSERT_TRUE(c);
    const std::string before = c->progressText().text();
    auto v = (*item->downloadedVolumesArray())[0];
    v->setDownloadedPageCount(3);
    screen->progressRefreshByVol(v, 0, 0);
    EXPECT_EQ(c->progressText().text(), before);
    EXPECT_EQ(stateText(*header(0)), "1 chapter");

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
    // The tap goes in window coordinates to the centre of header 0's ring, so it passes through
    // hit testing like a real touch.
    const auto ring = h->progressBar().frame();
    const auto inWindow = h->contentView().convertPointTo(ring.center(), nullptr);
    ASSERT_TRUE(platform::ui::Application::shared().handleTap(inWindow));
    for (const auto& v : *item->downloadedVolumesArray())
        EXPECT_TRUE(v->paused());
    EXPECT_EQ(screen->openSectionIndex(), MyComicDownloadedViewController::kNone) << "the tap did not open";
    // Flushing the store and resetting the shared manager make the next read come from saved data.
    // This shows the pause was persisted, not only set in memory.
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
    // Outside edit mode, each side holds two bar items. Edit mode leaves one on each side, with
    // delete-all on the right, and clears the title.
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
    // The delete button counts the selected rows. One or two of the three give the partial title
    // with that count, while all three or none give the plain title. Selecting a selected row
    // again deselects it.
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

namespace {
// Counts Toast views in the tree under v, v itself included.
int toastsIn(const platform::ui::View& v) {
    int n = dynamic_cast<const platform::ui::Toast*>(&v) ? 1 : 0;
    for (const auto& s : v.subviews())
        n += toastsIn(*s);
    return n;
}
} // namespace

// The engine's all-done toast shows only while the screen is off screen; on screen the list says it.
TEST_F(DownloadsScreenTest, AllDoneToastOnlyOffScreen) {
    // The first comic finishes while the screen is visible and leaves no toast. The second is
    // queued after the screen disappears, so its completion shows exactly one.
    const int comic = comicWith(0, 1, 1);
    const int other = comicWith(0, 1, 1, 1);
    enqueue(0, comic, {0});
    openScreen();
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(engine->isAllDone());
    EXPECT_EQ(toastsIn(*window), 0);

    enqueue(0, other, {0});
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_EQ(toastsIn(*window), 1);
}

TEST_F(DownloadsScreenTest, SearchIsPresentedFullScreenOverTheTabs) {
    SearchScenes::registerScenes(); // the search scene as the application registers it
    openScreen();
    // The press must present a full-screen navigation controller on nav with the search controller
    // on top.
    ASSERT_TRUE(screen->searchItem()->press());
    auto presented =
        std::dynamic_pointer_cast<platform::ui::NavigationController>(nav->presentedViewControllerShared());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<SearchComicsViewController*>(presented->topViewController()));
    EXPECT_EQ(presented->modalPresentationStyle(), platform::ui::ModalPresentationStyle::FullScreen);
}

TEST_F(DownloadsScreenTest, PhoneTurnsOnlyFromLandscapeAndEveryTurnIsAnnounced) {
    openScreen();
    auto& app = platform::ui::Application::shared();
    // On a phone the screen autorotates only while the status bar is in landscape. The pad idiom
    // checked at the end autorotates even in the portrait that forcePortraitIfNeeded left.
    EXPECT_FALSE(screen->shouldAutorotate());
    app.setStatusBarOrientation(platform::ui::Orientation::LandscapeLeft);
    EXPECT_TRUE(screen->shouldAutorotate());
    std::vector<std::string> heard;
    auto a = platform::NotificationCenter::defaultCenter().addObserver(
        MyComicDownloadedViewController::kToLandscapeNotification,
        [&](const platform::Notification&) { heard.push_back("landscape"); });
    auto b = platform::NotificationCenter::defaultCenter().addObserver(
        MyComicDownloadedViewController::kToPortraitNotification,
        [&](const platform::Notification&) { heard.push_back("portrait"); });
    // A wider-than-tall size announces landscape and a taller-than-wide size announces portrait,
    // one notification per turn and in order.
    screen->viewWillTransitionToSize({667, 375});
    screen->viewWillTransitionToSize({375, 667});
    EXPECT_EQ(heard, (std::vector<std::string>{"landscape", "portrait"}));
    // Shown in landscape, a phone turns back to portrait on the next turns of the loop.
    screen->forcePortraitIfNeeded();
    platform::RunLoop::main().drain();
    EXPECT_EQ(app.statusBarOrientation(), platform::ui::Orientation::Portrait);

    platform::ui::Device::current().setIdiom(platform::ui::Idiom::Pad);
    EXPECT_TRUE(screen->shouldAutorotate());
}

// Each cover is asked for with its own website's Referer; the process-wide header stays as it was.
TEST_F(DownloadsScreenTest, CoversCarryTheirOwnWebsitesReferer) {
    enqueue(0, comicWith(0, 1, 1), {0});
    enqueue(1, comicWith(1, 1, 1), {0});
    // A process-wide Referer is set first so the test can show that the per-cover Referers leave
    // it unchanged.
    platform::ui::ImageLoader::shared().setDefaultHeader("Referer", std::string("http://in-use.example/"));
    openScreen();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return server->requestsMatching("/cover/*").size() == 2; }, 30));
    auto entrance = AppDelegate::sharedAppEntranceJson();
    for (const auto& r : server->requestsMatching("/cover/*")) {
        // The site number is read back from the cover path and compared with the entrance's cover
        // Referer for that site's name.
        const int site = r.path.rfind("/cover/0/", 0) == 0 ? 0 : 1;
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.header("Referer"), entrance->coverRefByWebsite(siteName(site)));
    }
    EXPECT_EQ(platform::ui::ImageLoader::shared().defaultHeaders().front().second, "http://in-use.example/");
    // Waits for the covers to finish before reading the header's cover layout. This wait is not
    // asserted.
    platform::RunLoop::main().runUntil(
        [] { return platform::ui::ImageLoader::shared().requestsInFlight() == 0; }, 30);
    // The display stretches the cover over its whole button instead of drawing it at its pixel size.
    const auto drawn = header(0)->coverDefult().toJson();
    EXPECT_EQ(drawn.value("contentHorizontalAlignment", ""), "fill");
    EXPECT_EQ(drawn.value("contentVerticalAlignment", ""), "fill");
}

TEST_F(DownloadsScreenTest, FirstUseHintsComeOneAtATimeOnTheFirstCover) {
    // Undoes SetUp so that the screen's hint logic runs.
    prefs().setBool(MyComicDownloadedViewController::kGuideDownloadKey, false);
    prefs().setBool(MyComicDownloadedViewController::kGuideDownloadEditKey, false);
    // Nothing while the store is empty, and nothing is marked as shown.
    openScreen();
    EXPECT_FALSE(screen->hint());
    EXPECT_FALSE(prefs().boolForKey(MyComicDownloadedViewController::kGuideDownloadKey));

    addRecord("Alpha", {{1, 2}});
    addRecord("Beta", {{1, 2}});
    // This second screen has records, so it shows only the download hint and sets only that key.
    openScreen();
    auto first = screen->hint();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), nav->view().get()) << "over the navigation controller's view";
    EXPECT_EQ(first->currentMessage(), localizedString("guide_download"));
    EXPECT_TRUE(prefs().boolForKey(MyComicDownloadedViewController::kGuideDownloadKey));
    EXPECT_FALSE(prefs().boolForKey(MyComicDownloadedViewController::kGuideDownloadEditKey));
    // The spotlight is section 0's cover: its centre, its width as the radius.
    auto& cover = header(0)->coverDefult();
    // The spotlight comes from the cover's bounds in window coordinates: its centre from midX and
    // midY, its width and height as they are.
    const platform::ui::Rect frame = cover.convertRectTo(cover.bounds(), nullptr);
    ASSERT_EQ(first->spotlights().size(), 1u);
    EXPECT_EQ(first->spotlights()[0],
              (platform::ui::Rect{frame.midX(), frame.midY(), frame.width(), frame.height()}));

    // Tapped away, the hint is cleared; this screen shows no second one.
    ASSERT_TRUE(platform::ui::Application::shared().handleTap({10, 400}));
    EXPECT_FALSE(first->isShowing());
    EXPECT_FALSE(screen->hint());
    screen->viewDidAppear(false);
    EXPECT_FALSE(screen->hint());
    EXPECT_FALSE(prefs().boolForKey(MyComicDownloadedViewController::kGuideDownloadEditKey));

    // A new screen shows the long-press hint, and after it none is left.
    openScreen();
    ASSERT_TRUE(screen->hint());
    EXPECT_EQ(screen->hint()->currentMessage(), localizedString("long_press_edit"));
    EXPECT_TRUE(prefs().boolForKey(MyComicDownloadedViewController::kGuideDownloadEditKey));
    openScreen();
    EXPECT_FALSE(screen->hint());
}

namespace {

// The page counts under a header's ring show whole at any figure of their digits: as wide as the widest
// text of that many digits, inside the header.
TEST_F(DownloadsScreenTest, PageCountsShowWholeAtTheirLongestFigure) {
    // 2546 of 3000 gives four digits on each side. The label must be at least as wide as "8888 /
    // 8888" in its own font and stay inside the header's content view.
    addRecord("Long", {{2546, 3000}});
    openScreen();
    auto h = header(0);
    ASSERT_TRUE(h);
    h->setNeedsLayout();
    h->layoutIfNeeded();
    const auto& counts = h->statusLabel();
    EXPECT_EQ(counts.text(), "2546 / 3000");
    EXPECT_GE(counts.frame().width(), platform::ui::TextMeasurer::width("8888 / 8888", counts.font()));
    EXPECT_GE(counts.frame().x(), 0);
    EXPECT_LE(counts.frame().maxX(), h->contentView().bounds().width());
}

} // namespace
