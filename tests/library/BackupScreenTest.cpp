#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "Classes/Library/BackupAndRestoreViewController.h"
#include "Classes/Model/CloudLibraryDocuments.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "LibraryFixture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/StatusBarNotification.h"

namespace librarytest {
namespace {

namespace fs = std::filesystem;
using Document = CloudLibraryDocuments::Document;

class BackupScreenTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ComicDownloadedManager::resetSharedForTesting();
        auto& cloud = platform::CloudDocumentStore::shared();
        cloud.resetForTesting();
        cloud.setRootForTesting(home->path() / "cloud");
        fs::create_directories(home->path() / "cloud" / "Documents");
        cloud.setAvailable(true);
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        BackupAndRestoreViewController::registerScenes();
        for (const auto& doc : CloudLibraryDocuments::documents())
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                doc.notification, [this, name = std::string(doc.fileName)](const platform::Notification&) {
                    m_notices.push_back(name);
                }));
    }
    void TearDown() override {
        m_tokens.clear();
        platform::Reachability::shared().setOverride(std::nullopt);
        platform::CloudDocumentStore::shared().resetForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        LibraryTest::TearDown();
    }
    std::shared_ptr<BackupAndRestoreViewController> open() {
        auto screen = std::dynamic_pointer_cast<BackupAndRestoreViewController>(
            Storyboard::main()->instantiateViewController(BackupAndRestoreViewController::kSceneIdentifier));
        m_navigation = show(std::make_shared<ViewController>());
        m_navigation->pushViewController(screen, false);
        Application::shared().layoutIfNeeded();
        return screen;
    }
    fs::path cloudFile(const std::string& name) const { return home->path() / "cloud" / "Documents" / name; }
    void writeCloud(const std::string& name, const std::string& bytes) const {
        std::ofstream(cloudFile(name), std::ios::binary) << bytes;
    }
    static std::string archiveOf(std::vector<std::string> names) {
        Items items;
        for (const auto& n : names) {
            auto item = std::make_shared<ComicBookItem>();
            item->setComicName(n);
            item->setComicUrl("http://127.0.0.1/" + n);
            items.push_back(item);
        }
        return ComicBooksManager::archiveData(items);
    }
    void fill(Document document, std::vector<std::string> names) {
        auto store = CloudLibraryDocuments::store(document);
        Items items;
        for (const auto& n : names) {
            auto item = std::make_shared<ComicBookItem>();
            item->setComicName(n);
            item->setComicUrl("http://127.0.0.1/" + n);
            items.push_back(item);
        }
        store->setComicBooksArray(items);
        store->saveBooks();
        store->flush();
    }
    // The main queue, and restored documents decoding on the global queue behind it.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            platform::RunLoop::main().drain();
            platform::DispatchQueue::global()->waitAll();
        }
        platform::RunLoop::main().drain();
    }
    static std::vector<std::string> postedTexts() {
        std::vector<std::string> texts;
        for (const auto& m : Hud::shared().statusBarHistory())
            texts.push_back(m.text);
        return texts;
    }
    std::shared_ptr<NavigationController> m_navigation;
    std::vector<platform::ObserverToken> m_tokens;
    std::vector<std::string> m_notices;
};

TEST_F(BackupScreenTest, ABackupUploadsEveryNonEmptyStoreAndLeavesTheFlagsAlone) {
    fill(Document::Favourites, {"f1", "f2"});
    fill(Document::Downloads, {"d1"});
    auto& prefs = platform::Preferences::standard();
    prefs.setBool("favoritesChanged", true);
    auto screen = open();
    screen->backupButton()->sendTap();
    ASSERT_TRUE(screen->lastAlert());
    EXPECT_EQ(screen->lastAlert()->tag(), BackupAndRestoreViewController::kBackupAlertTag);
    screen->lastAlert()->pressButton(1);
    settle();
    EXPECT_EQ(platform::readFile(cloudFile("comicBooks.dat")),
              ComicBooksManager::shareBooksManager()->getFileDate("comicBooks.dat"));
    EXPECT_TRUE(fs::exists(cloudFile("comicDownloaded.dat")));
    EXPECT_FALSE(fs::exists(cloudFile("comicHistroy.dat"))) << "an empty history is not uploaded";
    EXPECT_TRUE(prefs.boolForKey("favoritesChanged"));
}

// A restore that finds nothing in the cloud folder says so, once.
TEST_F(BackupScreenTest, AnEmptyCloudFolderHasNothingToRestore) {
    auto screen = open();
    for (auto restore : {&BackupAndRestoreViewController::restoreFromiCloud,
                         &BackupAndRestoreViewController::restoreBigestFileFromiCloud}) {
        Hud::shared().reset();
        ((*screen).*restore)();
        settle();
        EXPECT_EQ(postedTexts(),
                  (std::vector<std::string>{"There is nothing in the cloud folder to restore."}));
    }
}

// Each document moved has a message of its own. They show one after another on the status bar's line,
// favourites, history, downloads, each for as long as it takes to read; the navigation bar's back button
// stays clear of them and takes a tap while they show, and the messages go on after the screen has gone.
TEST_F(BackupScreenTest, EachDocumentsMessageShowsInItsTurnWhileTheBackButtonStaysReachable) {
    fill(Document::Favourites, {"f1"});
    fill(Document::History, {"h1"});
    fill(Document::Downloads, {"d1"});
    auto screen = open();
    auto windowFrame = [](const View& v) { return v.superview()->convertRectTo(v.frame(), nullptr); };
    auto confirm = [&](const std::shared_ptr<Button>& button) {
        ASSERT_TRUE(Application::shared().handleTap(windowFrame(*button).center()));
        ASSERT_TRUE(Application::shared().pressAlertButton(1));
        settle();
    };
    // Watches the messages take their turns; `whileShowing` runs while message i shows.
    auto watch = [&](const std::vector<std::string>& texts, const std::function<void(size_t)>& whileShowing) {
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            const auto message = StatusBarNotification::current();
            ASSERT_TRUE(message);
            EXPECT_EQ(message->text, texts[i]);
            std::istringstream words(texts[i]);
            const double toRead =
                1.0 + static_cast<double>(std::distance(std::istream_iterator<std::string>(words), {})) / 3.0;
            auto back = m_navigation->navigationBar().backButton();
            if (back) {
                EXPECT_FALSE(windowFrame(*back).intersects(StatusBarNotification::frame(message->style)));
            }
            whileShowing(i);
            m_clock.advanceBy(toRead - 0.05);
            ASSERT_TRUE(StatusBarNotification::current());
            EXPECT_EQ(StatusBarNotification::current()->text, texts[i]);
            m_clock.advanceBy(0.05);
        }
        EXPECT_FALSE(StatusBarNotification::current());
    };

    confirm(screen->backupButton());
    watch({"Favourites have been backed up to the cloud.", "Reading history has been backed up to the cloud.",
           "Downloads have been backed up to the cloud."},
          [](size_t) {});

    confirm(screen->restoreButton());
    watch({"Favourites have been restored from the cloud.",
           "Reading history has been restored from the cloud.",
           "Downloads have been restored from the cloud."},
          [&](size_t i) {
              if (i != 1) return;
              auto back = m_navigation->navigationBar().backButton();
              ASSERT_TRUE(back);
              EXPECT_TRUE(Application::shared().handleTap(windowFrame(*back).center()));
              EXPECT_NE(m_navigation->topViewController(), screen.get()) << "Back left the screen";
          });
    EXPECT_EQ(m_notices.size(), 3u) << "every document restored";
}

TEST_F(BackupScreenTest, NoBackupOffWiFiOrWithoutTheStore) {
    fill(Document::Favourites, {"f1"});
    auto screen = open();
    platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
    screen->backupFileToIcloud();
    settle();
    EXPECT_FALSE(fs::exists(cloudFile("comicBooks.dat")));
    platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
    platform::CloudDocumentStore::shared().setAvailable(false);
    screen->backupFileToIcloud();
    settle();
    EXPECT_FALSE(fs::exists(cloudFile("comicBooks.dat")));
}

// Without a usable cloud folder every action of the screen says why instead of doing nothing, on the
// narrowest phone's status bar: the unusable folder's message on one line, the other on two even ones.
TEST_F(BackupScreenTest, WithoutACloudFolderTheScreenSaysSo) {
    fill(Document::Favourites, {"f1"});
    struct Case {
        const char* what;
        std::optional<fs::path> root;
        std::string said;
        std::string firstLine;
    };
    const Case cases[] = {
        {"no folder set", std::nullopt,
         "No cloud folder is set: start Inkshelf with INKSHELF_CLOUD_DIR set to a folder.",
         "No cloud folder is set: start Inkshelf"},
        {"folder missing", home->path() / "unmounted", "The cloud folder is missing or cannot be written.",
         "The cloud folder is missing or cannot be written."},
    };
    Device::current().setDeviceClass(DeviceClass::Phone35);
    auto screen = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::CloudDocumentStore::shared().setRootForTesting(c.root);
        for (auto action : {std::function<void()>([&] {
                                screen->backupButton()->sendTap();
                                ASSERT_TRUE(screen->lastAlert());
                                screen->lastAlert()->pressButton(1);
                            }),
                            std::function<void()>([&] { screen->restoreFromiCloud(); }),
                            std::function<void()>([&] { screen->restoreBigestFileFromiCloud(); })}) {
            Hud::shared().reset();
            action();
            settle();
            EXPECT_EQ(postedTexts(), (std::vector<std::string>{c.said}));
            ASSERT_TRUE(StatusBarNotification::current());
            EXPECT_EQ(StatusBarNotification::current()->text, c.firstLine);
        }
    }
    EXPECT_FALSE(fs::exists(cloudFile("comicBooks.dat")));
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->booksArraySnapshot()),
              (std::vector<std::string>{"f1"}));
}

TEST_F(BackupScreenTest, ARestoreResolvesConflictsFirstAndSkipsADocumentStillInConflict) {
    fill(Document::Favourites, {"local"});
    writeCloud("comicBooks.dat", archiveOf({"cloud fav"}));
    writeCloud("comicHistroy.dat", archiveOf({"h1", "h2"}));
    writeCloud("comicDownloaded.dat", archiveOf({"d1"}));
    // Favourites in conflict with another device's version.
    platform::CloudDocumentStore::shared().injectConflict("comicBooks.dat", archiveOf({"other device"}));
    // Downloads stay in conflict (and closed) whatever the resolution does.
    platform::CloudDocumentStore::shared().setExtraStateBits("comicDownloaded.dat", 2 | 1);
    auto screen = open();
    screen->restoreFromiCloud();
    settle();
    // The manual restore resolves conflicts first, so favourites come in too.
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->booksArraySnapshot()),
              (std::vector<std::string>{"cloud fav"}));
    EXPECT_EQ(names(ComicHistroyManager::shareHisManager()->booksArraySnapshot()),
              (std::vector<std::string>{"h1", "h2"}));
    EXPECT_TRUE(ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot().empty())
        << "in conflict with another bit set is still in conflict";
    EXPECT_EQ(m_notices.size(), 2u);
    EXPECT_TRUE(fs::exists(platform::Sandbox::documents() / "comicBooks.dat.before-restore"))
        << "the replaced favourites are kept";
    ComicHistroyManager::shareHisManager()->flush();
    EXPECT_EQ(ComicHistroyManager::shareHisManager()
                  ->loadBooksArrayFromFilePath((platform::Sandbox::documents() / "comicHistroy.dat").string())
                  ->size(),
              2u)
        << "saved at once";
}

TEST_F(BackupScreenTest, RefusedDocumentsLeaveTheStoreAndItsFileAsTheyWere) {
    fill(Document::Favourites, {"keep me"});
    const auto before = ComicBooksManager::shareBooksManager()->getFileDate("comicBooks.dat");
    std::string unknownOnly;
    {
        // A list holding only objects of a kind the library does not know.
        unknownOnly = archiveOf({"x"});
        const auto at = unknownOnly.find("ComicBookItem");
        ASSERT_NE(at, std::string::npos);
        unknownOnly.replace(at, 13, "SomethingElse");
    }
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"random bytes", std::string("\x13\x37 not an archive", 17)},
        {"truncated", archiveOf({"a", "b"}).substr(0, 100)},
        {"other root",
         [] {
             platform::KeyedArchiver archiver;
             archiver.encodeObjects("otherRoot", Items{});
             return archiver.finishEncoding();
         }()},
        {"unknown classes only", unknownOnly},
        {"over the cap", std::string(platform::CloudDocumentStore::kMaxDocumentBytes + 1, 'x')},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        std::optional<CloudLibraryDocuments::RestoreOutcome> outcome;
        std::string whyNot;
        CloudLibraryDocuments::restore(Document::Favourites, bytes,
                                       CloudLibraryDocuments::RestoreRule::Manual,
                                       [&](CloudLibraryDocuments::RestoreOutcome o, const std::string& why) {
                                           outcome = o;
                                           whyNot = why;
                                       });
        settle();
        EXPECT_EQ(outcome, CloudLibraryDocuments::RestoreOutcome::Refused);
        EXPECT_FALSE(whyNot.empty());
        EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->booksArraySnapshot()),
                  (std::vector<std::string>{"keep me"}));
        ComicBooksManager::shareBooksManager()->flush();
        EXPECT_EQ(ComicBooksManager::shareBooksManager()->getFileDate("comicBooks.dat"), before);
    }
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(BackupScreenTest, TheBiggestFileOfEachKindIsRestored) {
    writeCloud("comicBooks.dat", archiveOf({"small"}));
    writeCloud("comicBooks.dat.sync-conflict-20261214-101500-ABC", archiveOf({"bigger", "copy", "wins"}));
    writeCloud("comicDownloaded.dat", archiveOf({"d"}));
    writeCloud("comicHistroy-empty.dat", "");
    writeCloud("notes.txt", std::string(100000, 'n'));
    auto screen = open();
    screen->restoreBigestFileFromiCloud();
    settle();
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->booksArraySnapshot()),
              (std::vector<std::string>{"bigger", "copy", "wins"}));
    EXPECT_EQ(names(ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot()),
              (std::vector<std::string>{"d"}));
    EXPECT_TRUE(ComicHistroyManager::shareHisManager()->booksArraySnapshot().empty()) << "0 bytes never wins";
}

// The biggest favourites and the biggest history may come from different machines: the position read
// last goes into both records.
TEST_F(BackupScreenTest, AfterTheBiggestCopiesFavouritesAndHistoryAgreeOnThePosition) {
    auto record = [](const std::string& name, int64_t chapter, int64_t page, double date) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(name);
        item->setWebsite(std::string("site"));
        item->setComicUrl("http://127.0.0.1/" + name);
        item->setRecordChapter(chapter);
        item->setRecordChapterName("Ch." + std::to_string(chapter));
        item->setRecordPage(page);
        item->setReadedDate(platform::Date(date));
        return item;
    };
    // Favourites: read on one machine up to Ch.3 p0 (older); history: Ch.2 p3, read later elsewhere.
    writeCloud("comicBooks.dat",
               ComicBooksManager::archiveData({record("a", 3, 0, 100), record("b", 5, 7, 900)}));
    writeCloud("comicHistroy.dat",
               ComicBooksManager::archiveData({record("a", 2, 3, 500), record("b", 1, 1, 200)}));
    auto screen = open();
    screen->restoreBigestFileFromiCloud();
    settle();
    auto favourites = ComicBooksManager::shareBooksManager()->booksArraySnapshot();
    auto history = ComicHistroyManager::shareHisManager()->booksArraySnapshot();
    ASSERT_EQ(favourites.size(), 2u);
    ASSERT_EQ(history.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(*favourites[i]->comicName());
        EXPECT_EQ(favourites[i]->recordChapter(), history[i]->recordChapter());
        EXPECT_EQ(favourites[i]->recordPage(), history[i]->recordPage());
        EXPECT_EQ(favourites[i]->recordChapterName(), history[i]->recordChapterName());
    }
    EXPECT_EQ(favourites[0]->recordChapter(), 2) << "the later reading wins";
    EXPECT_EQ(history[1]->recordChapter(), 5);
    // Saved so: the next launch reads the same.
    ComicBooksManager::shareBooksManager()->flush();
    ComicHistroyManager::shareHisManager()->flush();
    auto saved = ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(
        *platform::readFile(platform::Sandbox::documents() / "comicBooks.dat"));
    ASSERT_TRUE(saved && saved->size() == 2u);
    EXPECT_EQ((*saved)[0]->recordPage(), 3);
}

TEST_F(BackupScreenTest, BiggestFileTiesGoToTheFirstListedAndGroupsReadTheNameOnly) {
    writeCloud("a-comicBooks.dat", "12345");
    writeCloud("b-comicBooks.dat", "54321");
    auto pick = BackupAndRestoreViewController::findTheBiggestFileFromArray(
        {cloudFile("a-comicBooks.dat"), cloudFile("b-comicBooks.dat")});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->filename(), "a-comicBooks.dat");
    EXPECT_FALSE(BackupAndRestoreViewController::findTheBiggestFileFromArray({cloudFile("missing")}));
    EXPECT_EQ(CloudLibraryDocuments::groupOf("comicBooks/notes.txt"), std::nullopt);
    EXPECT_EQ(CloudLibraryDocuments::groupOf("x/comicHistroy.dat.conflict-1"), Document::History);
}

TEST_F(BackupScreenTest, TheCheckBoxIsTheAutomaticUploadAndTheLongPressAsksOnce) {
    auto screen = open();
    EXPECT_TRUE(screen->checkbox()->isOn()) << "\"useIcloud\" absent: automatic upload on";
    screen->checkbox()->sendTap();
    EXPECT_TRUE(platform::Preferences::standard().boolForKey("useIcloud"));
    ASSERT_TRUE(screen->longPressGesture4Restore());
    EXPECT_EQ(screen->longPressGesture4Restore()->view(), screen->restoreButton().get());
    Presenter::shared().reset();
    screen->longPressGesture4Restore()->deliver(GestureState::Began, {});
    screen->longPressGesture4Restore()->deliver(GestureState::Ended, {});
    EXPECT_EQ(Presenter::shared().history().size(), 1u);
    EXPECT_EQ(Presenter::shared().topAlert()->buttonTitles(), (std::vector<std::string>{"NO", "YES"}));
    m_navigation->popViewController(false);
    EXPECT_FALSE(screen->longPressGesture4Restore()->view()) << "detached when the screen goes";
}

} // namespace
} // namespace librarytest
