/*
 * Tests the bookmark list scene end to end: each test fills the favourites store, presents the
 * list modally the way the detail screen does, and drives it through taps, bar buttons and alert
 * buttons. Rows are read straight from the list's data source, and saved results are checked by
 * reloading the store from its file. SetUp and TearDown both reset the shared singletons and use a
 * temporary home, so no store, scene registry or device class leaks between tests. RecordingOpener
 * stands in for the detail screen and records each selection, including whether the list had
 * already been dismissed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBookmark.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Reader/BookMarkDelegate.h"
#include "Classes/Reader/BookMarkTableCell.h"
#include "Classes/Reader/comicBookMarkViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"
#include "platform/ui/Window.h"
#include "support/TempHome.h"

namespace {

using namespace platform::ui;

// The detail screen as the list sees it; notes whether the list was already gone when told.
class RecordingOpener final : public BookMarkDelegate {
public:
    // The presenter is only observed, not owned; its presentedViewController being null at call
    // time means the list was already closed.
    explicit RecordingOpener(ViewController* presenter) : m_presenter(presenter) {}
    void didSelectBookMarkRowWithChName(const std::string& chapterName, int64_t pageId) override {
        // listGone is sampled inside the call, so the first test can prove the list is dismissed
        // before the opener hears about the tap.
        calls.push_back({chapterName, pageId, m_presenter->presentedViewController() == nullptr});
    }
    struct Call {
        std::string chapter;
        int64_t page;
        bool listGone;
    };
    std::vector<Call> calls;

private:
    ViewController* m_presenter;
};

class BookMarkListTest : public ::testing::Test {
protected:
    // Scenes are registered after resetProcess, because resetProcess clears the storyboard
    // registry and would otherwise wipe them.
    void SetUp() override {
        m_home = std::make_unique<TempHome>();
        resetProcess();
        comicBookMarkViewController::registerScenes();
    }
    // Queued run-loop work is drained while the window still exists; the temporary home is removed
    // last, after everything that might still use it.
    void TearDown() override {
        platform::RunLoop::main().drain();
        m_window.reset();
        resetProcess();
        m_home.reset();
    }
    // Runs both before and after each test, so every test starts from empty singletons whatever
    // the previous one left behind.
    static void resetProcess() {
        Application::shared().reset();
        Presenter::shared().reset();
        Storyboard::clearRegistry();
        Device::current().reset();
        ComicBooksManager::resetSharedForTesting();
    }

    // Bookmark i gets chapter i, page 2i and the name "<name> ch<i>"; with 4 bookmarks the stored
    // pages are 0, 2, 4, 6.
    static std::shared_ptr<ComicBookItem> favourite(const std::string& name, int bookmarks) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(name);
        item->setWebsite("InkHarbor");
        item->setComicUrl("http://127.0.0.1/detail/" + name + ".json.gz");
        for (int i = 0; i < bookmarks; ++i) {
            auto mark = std::make_shared<ComicBookmark>();
            mark->setBookmarkChapterName(name + " ch" + std::to_string(i));
            mark->setBookmarkChapter(i);
            mark->setBookmarkPage(i * 2);
            item->bookmarkArray().push_back(mark);
        }
        return item;
    }

    // The store: "Lonely Dragon" with 4 bookmarks, after "Other" with 2.
    static void fillStore() {
        auto store = ComicBooksManager::shareBooksManager();
        // The order matters: "Lonely Dragon" sits at index 1, which the first test checks through
        // bookIndex.
        store->setComicBooksArray({favourite("Other", 2), favourite("Lonely Dragon", 4)});
        // Saved and flushed so the file exists on disk, both for storedPages and for the test that
        // deletes it.
        store->saveBooks();
        store->flush();
    }

    // Presents the scene the way the detail screen does and returns its list.
    std::shared_ptr<comicBookMarkViewController> present(const std::string& name = "Lonely Dragon") {
        // Builds a new window hierarchy on every call, so presenting a second time in one test
        // replaces the first.
        m_root = std::make_shared<ViewController>();
        m_navigation = std::make_shared<NavigationController>(m_root);
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        m_opener = std::make_shared<RecordingOpener>(m_navigation.get());
        // The scene is a navigation controller wrapping the list; the list is its top controller.
        auto scene = Storyboard::main()->instantiateViewController(BookMarkListOpening::kSceneIdentifier);
        auto* navigation = dynamic_cast<NavigationController*>(scene.get());
        EXPECT_TRUE(navigation);
        auto list = std::dynamic_pointer_cast<comicBookMarkViewController>(
            navigation->topViewController()->shared_from_this());
        EXPECT_TRUE(list);
        // Everything is configured before presentation, so the list sees the comic name and site
        // when it loads.
        list->setDetailUrl("http://127.0.0.1/detail/x.json.gz");
        list->setBookMarkDelegate(m_opener);
        list->setWebsite("InkHarbor");
        list->setComicName(name);
        // Form sheet on a pad, full screen otherwise; the tablet test relies on the sheet leaving
        // a margin to tap into.
        scene->setModalPresentationStyle(Device::current().isPad() ? ModalPresentationStyle::FormSheet
                                                                   : ModalPresentationStyle::FullScreen);
        m_root->presentViewController(scene, false);
        Application::shared().layoutIfNeeded();
        EXPECT_EQ(presented(), scene.get());
        return list;
    }

    // Asks the data source for every row's cell rather than reading visible cells, so every row
    // counts whatever the screen size; each entry is "<chapter label> / <page label>".
    static std::vector<std::string> rows(comicBookMarkViewController& list) {
        std::vector<std::string> out;
        auto& table = *list.tableView();
        for (int r = 0; r < table.numberOfRows(0); ++r) {
            auto cell = std::dynamic_pointer_cast<BookMarkTableCell>(list.cellForRow(table, {0, r}));
            out.push_back(cell->bookVolumeNameLabel().text() + " / " + cell->pageSequenceNumLabel().text());
        }
        return out;
    }

    // Flushes pending writes, then builds a fresh manager from the file; it returns an empty list
    // when the comic is not found (index -1).
    static std::vector<int64_t> storedPages(const std::string& name) {
        auto store = ComicBooksManager::shareBooksManager();
        store->flush();
        // What a fresh start reads from "comicBooks.dat".
        auto fresh = ComicBooksManager::shareBooksManagerForceInit();
        std::vector<int64_t> pages;
        const auto index = fresh->indexOfComicBook(name, std::string("InkHarbor"));
        for (int64_t i = 0; index >= 0 && i < fresh->countOfBookmarkByBookIndex(index); ++i)
            pages.push_back(fresh->comicBookmarkAtIndex(i, index)->bookmarkPage());
        return pages;
    }

    ViewController* presented() const { return m_navigation->presentedViewController(); }

    std::string deleteTitle(comicBookMarkViewController& list) {
        // An untitled button yields an empty string, so the comparison fails instead of throwing.
        return list.navigationItem().rightBarButtonItem()->title().value_or("");
    }

    platform::ScopedManualClock m_clock;
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<RecordingOpener> m_opener;
};

// Stored pages 0, 2, 4, 6 show as Page 1, 3, 5, 7; the opener still receives the raw page, 0 for
// row 0.
TEST_F(BookMarkListTest, RowsCountPagesFromOneAndATapClosesTheListBeforeTellingTheOpener) {
    fillStore();
    auto list = present();
    EXPECT_EQ(list->bookIndex(), 1);
    EXPECT_EQ(list->title(), "Bookmarks");
    EXPECT_EQ(rows(*list),
              (std::vector<std::string>{"Lonely Dragon ch0 / Page 1", "Lonely Dragon ch1 / Page 3",
                                        "Lonely Dragon ch2 / Page 5", "Lonely Dragon ch3 / Page 7"}));
    // Outside editing, the right bar button is the close button.
    EXPECT_EQ(list->navigationItem().rightBarButtonItem(), list->closeBtn());
    ASSERT_TRUE(list->tableView()->userSelectRow({0, 0}));
    EXPECT_FALSE(presented());
    ASSERT_EQ(m_opener->calls.size(), 1u);
    EXPECT_EQ(m_opener->calls[0].chapter, "Lonely Dragon ch0");
    EXPECT_EQ(m_opener->calls[0].page, 0);
    EXPECT_TRUE(m_opener->calls[0].listGone);
}

// Editing swaps the close button for a red delete button whose title counts the selection, with
// "Delete all" both when nothing is selected and when every row is.
TEST_F(BookMarkListTest, EditingRetitlesTheDeleteButtonBySelection) {
    fillStore();
    auto list = present();
    auto& table = *list->tableView();
    list->editBarItem()->press();
    EXPECT_TRUE(list->editing());
    EXPECT_TRUE(table.isEditing());
    EXPECT_EQ(list->editBarItem()->title(), "Done");
    EXPECT_NE(list->navigationItem().rightBarButtonItem(), list->closeBtn());
    EXPECT_EQ(deleteTitle(*list), "Delete all");
    EXPECT_EQ(list->navigationItem().rightBarButtonItem()->tintColor(),
              Color::system(SystemColor::SystemRed));
    struct Step {
        int row;
        const char* title;
    };
    // Select 0 (one of four), 1..3 (all), then deselect them all again.
    const Step steps[] = {{0, "Delete (1)"}, {1, "Delete (2)"}, {2, "Delete (3)"}, {3, "Delete all"},
                          {3, "Delete (3)"}, {2, "Delete (2)"}, {1, "Delete (1)"}, {0, "Delete all"}};
    for (const auto& step : steps) {
        table.userSelectRow({0, step.row});
        EXPECT_EQ(deleteTitle(*list), step.title) << "after a tap on row " << step.row;
    }
    // While editing, a tap toggles the row's selection instead of reaching the opener.
    EXPECT_TRUE(m_opener->calls.empty()) << "taps while editing open nothing";
    list->editBarItem()->press();
    EXPECT_FALSE(list->editing());
    EXPECT_EQ(list->editBarItem()->title(), "Edit");
    EXPECT_EQ(list->navigationItem().rightBarButtonItem(), list->closeBtn());
}

// Rows 0 and 2 hold pages 0 and 4, so after confirming, pages 2 and 6 remain (shown as Page 3 and
// Page 7); the selection clears and the title returns to "Delete all".
TEST_F(BookMarkListTest, ConfirmingDeletesTheSelectedRowsSavesAndStaysInEditing) {
    fillStore();
    auto list = present();
    auto& table = *list->tableView();
    list->editBarItem()->press();
    table.userSelectRow({0, 0});
    table.userSelectRow({0, 2});
    list->navigationItem().rightBarButtonItem()->press();
    ASSERT_TRUE(list->lastAlert());
    EXPECT_EQ(list->lastAlert()->alertTitle(), "Delete 2 bookmarks?");
    list->lastAlert()->pressButton(comicBookMarkViewController::kConfirmButtonIndex);
    EXPECT_EQ(rows(*list),
              (std::vector<std::string>{"Lonely Dragon ch1 / Page 3", "Lonely Dragon ch3 / Page 7"}));
    EXPECT_TRUE(list->editing());
    EXPECT_EQ(deleteTitle(*list), "Delete all");
    // storedPages reads a freshly loaded store, so this proves the deletion was written to the
    // file.
    EXPECT_EQ(storedPages("Lonely Dragon"), (std::vector<int64_t>{2, 6}));
    EXPECT_EQ(storedPages("Other"), (std::vector<int64_t>{0, 2})) << "another favourite keeps its bookmarks";
}

// Cancel leaves rows and selection alone; tapping row 1 again deselects it, so the next alert
// offers to delete all.
TEST_F(BookMarkListTest, ConfirmingWithNothingSelectedDeletesAllAndCancelChangesNothing) {
    fillStore();
    auto list = present();
    auto& table = *list->tableView();
    // The empty label stays hidden while the comic has rows.
    EXPECT_TRUE(list->emptyLabel()->isHidden());
    list->editBarItem()->press();
    table.userSelectRow({0, 1});
    list->navigationItem().rightBarButtonItem()->press();
    ASSERT_TRUE(list->lastAlert());
    EXPECT_EQ(list->lastAlert()->alertTitle(), "Delete 1 bookmark?");
    list->lastAlert()->pressButton(comicBookMarkViewController::kCancelButtonIndex);
    EXPECT_EQ(rows(*list).size(), 4u);
    EXPECT_EQ(table.indexPathsForSelectedRows().size(), 1u) << "cancel keeps the selection";
    table.userSelectRow({0, 1});
    list->navigationItem().rightBarButtonItem()->press();
    EXPECT_EQ(list->lastAlert()->alertTitle(), "Delete all bookmarks?");
    list->lastAlert()->pressButton(comicBookMarkViewController::kConfirmButtonIndex);
    EXPECT_TRUE(rows(*list).empty());
    // An empty list says so, over the blank table.
    EXPECT_FALSE(list->emptyLabel()->isHidden());
    EXPECT_EQ(list->emptyLabel()->text(), "No bookmarks yet");
    EXPECT_TRUE(list->editing());
    EXPECT_TRUE(storedPages("Lonely Dragon").empty());
    EXPECT_EQ(storedPages("Other").size(), 2u);
}

// "Not Kept" is not in the store, so bookIndex is -1 and there are no rows; the favourites file is
// removed after presenting, so they can only reappear if the confirmed deletion writes the whole
// store back.
TEST_F(BookMarkListTest, AComicThatIsNoFavouriteHasNoRowsAndDeletingAllTouchesNothingButSaves) {
    fillStore();
    auto list = present("Not Kept");
    // Without its file the favourites come back only if the confirmed deletion writes the store.
    std::filesystem::remove(platform::Sandbox::documents() / ComicBooksManager::kFileName);
    EXPECT_EQ(list->bookIndex(), -1);
    EXPECT_TRUE(rows(*list).empty());
    EXPECT_FALSE(list->emptyLabel()->isHidden());
    list->editBarItem()->press();
    list->navigationItem().rightBarButtonItem()->press();
    EXPECT_EQ(list->lastAlert()->alertTitle(), "Delete all bookmarks?");
    list->lastAlert()->pressButton(comicBookMarkViewController::kConfirmButtonIndex);
    EXPECT_EQ(storedPages("Lonely Dragon").size(), 4u);
    EXPECT_EQ(storedPages("Other").size(), 2u);
}

// The shelf may move favourites while a tablet sheet stays open: the list follows its comic.
TEST_F(BookMarkListTest, AStoreReorderedWhileOpenStillShowsAndDeletesThisComicsBookmarks) {
    // Reordering moves "Lonely Dragon" to index 0; after reloadData the list's bookIndex follows
    // it. Deleting row 3 (page 6) leaves 0, 2, 4, and "Other", now at the old index 1, keeps its
    // bookmarks.
    fillStore();
    auto list = present();
    auto store = ComicBooksManager::shareBooksManager();
    auto items = store->comicBooksArray();
    store->setComicBooksArray({items[1], items[0]});
    store->saveBooks();
    list->tableView()->reloadData();
    EXPECT_EQ(list->bookIndex(), 0);
    EXPECT_EQ(rows(*list).size(), 4u);
    list->editBarItem()->press();
    list->tableView()->userSelectRow({0, 3});
    list->navigationItem().rightBarButtonItem()->press();
    list->lastAlert()->pressButton(comicBookMarkViewController::kConfirmButtonIndex);
    EXPECT_EQ(storedPages("Lonely Dragon"), (std::vector<int64_t>{0, 2, 4}));
    EXPECT_EQ(storedPages("Other"), (std::vector<int64_t>{0, 2}));
}

TEST_F(BookMarkListTest, OnATabletOnlyATapOutsideTheSheetClosesIt) {
    // The pad device class makes present choose a form sheet and attach the tap-behind handler.
    Device::current().setDeviceClass(DeviceClass::Pad97);
    fillStore();
    auto list = present();
    EXPECT_EQ(list->supportedInterfaceOrientations(), OrientationMask::All);
    ASSERT_TRUE(list->tapBehind() && list->tapBehind()->isAttached());
    auto* sheetView = list->navigationController()->view().get();
    // Converting to window coordinates (nullptr target) puts the sheet in the same space as the
    // tap points.
    const Rect sheet = sheetView->convertRectTo(sheetView->bounds(), nullptr);
    ASSERT_GT(sheet.minX(), 0);
    // Taps just inside the top and bottom edges must keep the sheet; a tap halfway across the left
    // margin closes it without a selection and detaches the handler.
    for (Point inside : {Point{sheet.midX(), sheet.minY() + 20}, Point{sheet.midX(), sheet.maxY() - 5}}) {
        Application::shared().handleTap(inside);
        EXPECT_TRUE(presented()) << "a tap inside keeps the list";
    }
    Application::shared().handleTap({sheet.minX() / 2, sheet.midY()});
    EXPECT_FALSE(presented());
    EXPECT_TRUE(m_opener->calls.empty());
    EXPECT_FALSE(list->tapBehind()->isAttached());
}

TEST_F(BookMarkListTest, OnAPhoneItStaysUprightAndClosesByButtonOrSwipe) {
    fillStore();
    auto list = present();
    // On a phone the list is portrait-only and has no tap-behind handler.
    EXPECT_EQ(list->supportedInterfaceOrientations(), OrientationMask::Portrait);
    EXPECT_FALSE(list->tapBehind()->isAttached());
    list->closeBtn()->press();
    // The run loop is drained so the queued dismissal has finished before presented() is checked.
    platform::RunLoop::main().drain();
    EXPECT_FALSE(presented());
    // Presents again on a new hierarchy, to test the right swipe on its own.
    list = present();
    ASSERT_TRUE(Application::shared().handleSwipe({100, 300}, SwipeDirection::Right));
    platform::RunLoop::main().drain();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(m_opener->calls.empty());
}

} // namespace
