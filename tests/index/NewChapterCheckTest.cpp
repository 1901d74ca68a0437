// The new-chapter check: foreground and background passes over several websites,
// the notification text, the busy flag and the background fetch's completion.
#include "IndexFixture.h"

#include <atomic>
#include <set>

#include "Classes/Library/ComicShelfViewController.h"
#include "Classes/Library/ShelfSortSettingVC.h"
#include "Classes/Model/ComicBookItem.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BackgroundTasks.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace indextest {
namespace {

using platform::BackgroundFetch;
using platform::BackgroundFetchResult;
using platform::LocalNotifications;

// The fixture uses website 0 as the one in use and sets the last index update to 100 days ago. It
// counts every kUpdatedLatestNotification post and keeps the object each post carried.
class CheckPassTest : public IndexTest {
protected:
    void SetUp() override {
        IndexTest::SetUp();
        useWebsite(kInUse);
        setLastIndexUpdateDaysAgo(100);
        // The counter is zeroed before the observer is added, so only posts made during the test
        // count.
        posted = 0;
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            AppDelegate::kUpdatedLatestNotification, [this](const platform::Notification& n) {
                objects.push_back(n.object);
                ++posted;
            });
    }
    void TearDown() override {
        // Dropping the token first removes the observer, whose lambda captures this, before the
        // base fixture tears down.
        observer.reset();
        IndexTest::TearDown();
    }

    // site and comic index into the catalogue; name and latest are the catalogue's values for that
    // comic.
    struct Favourite {
        int site;
        int comic;
        std::string name;
        std::string latest; // the feed's
    };

    // Comics of the website's 60-day update feed; the first indexes are skipped, as two of them share a name.
    static std::vector<Favourite> feedComics(int site, size_t count) {
        // Walks the comics the catalogue lists as updated within 60 days. Indexes below 4 and
        // comics with an empty latest are skipped, and the walk stops at count. Finding fewer
        // fails the test but still returns what was found.
        std::vector<Favourite> out;
        for (int index : catalogue().updatedWithin(site, 60)) {
            if (index < 4) continue;
            auto comic = catalogue().comic(site, index);
            if (comic.latest.empty()) continue;
            out.push_back({site, index, comic.name, comic.latest});
            if (out.size() == count) break;
        }
        EXPECT_EQ(out.size(), count);
        return out;
    }

    // recentUpdate is the chapter the favourite already knows. Passing the feed's own latest makes
    // a favourite with nothing new; any other text makes one the check should mark.
    static void addFavourite(const Favourite& f, const std::string& recentUpdate) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl(catalogue().detailLink(f.site, f.comic));
        item->setComicName(f.name);
        item->setWebsite(siteName(f.site));
        item->setComicRecentUpdate(recentUpdate);
        ComicBooksManager::shareBooksManager()->addBook(item);
    }

    // The expected notification of a website: its name once, then one line per comic in store order.
    static std::string notificationText(int site, const std::vector<Favourite>& changed) {
        // Favourites are visited in the manager's order, not the order of changed. The first
        // matching line is prefixed with the website name and a colon, and later lines are joined
        // with commas, so matches X then Y on site 1 give "<site 1>:<X line>,<Y line>".
        std::string text;
        for (const auto& item : ComicBooksManager::shareBooksManager()->comicBooksArray())
            for (const auto& f : changed)
                if (f.site == site && item->comicName() == f.name && item->website() == siteName(site)) {
                    std::string line = platform::localizedFormat("updateToNotification", f.name, f.latest);
                    text = text.empty() ? siteName(site) + ":" + line : text + "," + line;
                }
        return text;
    }

    // A multiset, so the test does not depend on which website's notification comes first.
    static std::multiset<std::string> presentedTexts() {
        std::multiset<std::string> texts;
        for (const auto& n : LocalNotifications::shared().presented())
            texts.insert(n.body);
        return texts;
    }

    // The favourites as saved in their archive.
    static ComicBooksManager::Items savedFavourites() {
        // Flushing first makes the archive on disk match the favourites in memory before it is
        // read back; a failed load gives an empty list.
        ComicBooksManager::shareBooksManager()->flush();
        auto items = ComicBooksManager::shareBooksManager()->loadBooksArrayFromFilePath(
            (platform::Sandbox::documents() / ComicBooksManager::kFileName).string());
        return items.value_or(ComicBooksManager::Items{});
    }

    // Returns the first saved item with the same name and website, or null.
    static std::shared_ptr<ComicBookItem> savedRecord(const ComicBooksManager::Items& items,
                                                      const Favourite& f) {
        for (const auto& item : items)
            if (item->comicName() == f.name && item->website() == siteName(f.site)) return item;
        return nullptr;
    }

    // Waits for the pass's last main-queue steps (the notifications are presented one turn later).
    void waitForNotifications(size_t count) {
        // Waits until at least count notifications are presented, with 30 as the run loop's limit,
        // then settles the rest of the queued work.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return LocalNotifications::shared().presented().size() >= count; }, 30));
        settle();
    }

    static constexpr int kInUse = 0;
    // Atomic because the observer may be called while the run loop waits on this value.
    std::atomic<int> posted{0};
    std::vector<std::optional<platform::Value>> objects; // what each post carried
    platform::ObserverToken observer;
};

// Site 1 has two stale favourites and one already current. Site 2 has one stale favourite and one
// with an empty known chapter. The website in use and an unlisted comic are left out, so exactly
// two websites should notify.
TEST_F(CheckPassTest, ForegroundPassNotifiesOncePerWebsiteSavesAndCompletesOnce) {
    const auto site1 = feedComics(1, 3);
    const auto site2 = feedComics(2, 2);
    const auto inUse = feedComics(kInUse, 1);
    addFavourite(site1[0], "an old chapter");
    addFavourite(site1[1], "an older chapter");
    addFavourite(site1[2], site1[2].latest); // already known
    addFavourite(site2[0], "an old chapter");
    addFavourite(site2[1], "");
    addFavourite(inUse[0], "an old chapter"); // left to the in-use website's own update
    addFavourite({3, 0, "Not In Any Feed", ""}, "x");

    // The flag is set by hand because the test starts the pass directly, and the pass ending is
    // what clears it.
    AppDelegate::setUpdateCheckBusy(true);
    AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !AppDelegate::updateCheckBusy(); }, 30));
    // One notification is expected for each of the two websites.
    waitForNotifications(2);

    EXPECT_EQ(presentedTexts(), (std::multiset<std::string>{notificationText(1, {site1[0], site1[1]}),
                                                            notificationText(2, {site2[0], site2[1]})}));
    for (const auto& n : LocalNotifications::shared().presented())
        EXPECT_EQ(n.soundName, "bugu.m4r");
    EXPECT_EQ(posted, 1);
    // Only the last website's step completes the pass: by then every website's results are in.
    EXPECT_EQ(server().requestsMatching("/site/1/update/60.gz").size(), 1u);
    EXPECT_EQ(server().requestsMatching("/site/2/update/60.gz").size(), 1u);
    EXPECT_TRUE(server().requestsMatching("/site/0/update/*").empty());

    // The saved archive, not just memory, must hold the new flag and the feed's latest chapter for
    // all four changed favourites.
    const auto saved = savedFavourites();
    for (const auto& f : {site1[0], site1[1], site2[0], site2[1]}) {
        auto record = savedRecord(saved, f);
        ASSERT_TRUE(record) << f.name;
        EXPECT_TRUE(record->hasNew()) << f.name;
        EXPECT_EQ(record->comicRecentUpdate(), f.latest);
    }
    // The already-current favourite is not marked, and neither is the favourite of the website in
    // use, which the foreground pass left alone.
    EXPECT_FALSE(savedRecord(saved, site1[2])->hasNew());
    EXPECT_FALSE(savedRecord(saved, inUse[0])->hasNew());
}

TEST_F(CheckPassTest, BackgroundFetchPassCompletesOnceAfterItsLastWebsite) {
    // result is what the system must hear; notifications is how many favourites get marked, one
    // per website when the feeds arrive.
    struct Case {
        const char* label;
        bool feedsFail;
        BackgroundFetchResult result;
        size_t notifications;
    };
    const std::vector<Case> cases = {
        {"feeds arrive", false, BackgroundFetchResult::NewData, 3},
        {"feeds fail", true, BackgroundFetchResult::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComicBooksManager::shareBooksManager()->deleteAllBooks();
        LocalNotifications::shared().reset();
        BackgroundFetch::shared().reset();
        // With the mute key set, notifications use the silent sound checked below.
        platform::Preferences::standard().setBool(AppDelegate::kMuteLocalNotificationKey, true);
        std::vector<Favourite> favourites;
        for (int site : {kInUse, 1, 2}) {
            favourites.push_back(feedComics(site, 1)[0]);
            addFavourite(favourites.back(), "an old chapter");
        }
        // Every update feed then answers 500, so no favourite changes and the result is Failed.
        if (c.feedsFail) server().setFault("/site/*/update/*", {.status = 500});

        // What the favourites hold when the system hears the result.
        int appliedAtCompletion = -1;
        BackgroundFetch::shared().setFetchHandler([&](BackgroundFetch::CompletionHandler handler) {
            // Wraps the system's handler to count marked favourites at the moment of completion.
            // Equality with the notification count shows every result was applied before the
            // system was told.
            AppDelegate::setFetchCompletionHandler([&, handler](BackgroundFetchResult result) {
                appliedAtCompletion = 0;
                for (const auto& item : ComicBooksManager::shareBooksManager()->comicBooksArray())
                    appliedAtCompletion += item->hasNew();
                handler(result);
            });
            AppDelegate::setUpdateCheckBusy(true);
            AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(true);
        });
        ASSERT_TRUE(BackgroundFetch::shared().performFetch());
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [] { return !BackgroundFetch::shared().results().empty(); }, 30));
        if (c.notifications) waitForNotifications(c.notifications);
        settle();

        // Exactly one completion, none pending or repeated, and both the stored handler and the
        // busy flag are cleared.
        EXPECT_EQ(BackgroundFetch::shared().results(), std::vector<BackgroundFetchResult>{c.result});
        EXPECT_EQ(BackgroundFetch::shared().pendingCount(), 0u);
        EXPECT_EQ(BackgroundFetch::shared().repeatedCompletions(), 0u);
        EXPECT_FALSE(AppDelegate::hasFetchCompletionHandler());
        EXPECT_FALSE(AppDelegate::updateCheckBusy());
        EXPECT_EQ(appliedAtCompletion, static_cast<int>(c.notifications));
        // In the background the website in use is examined like the others, and the shelf is not told.
        EXPECT_EQ(LocalNotifications::shared().presented().size(), c.notifications);
        for (const auto& n : LocalNotifications::shared().presented())
            EXPECT_EQ(n.soundName, "novoice.m4a");
        // The shelf observer gets no post from a background pass.
        EXPECT_EQ(posted, 0);
        // Faults are cleared at the end, so the next case's feeds answer normally.
        server().clearFaults();
    }
}

TEST_F(CheckPassTest, APassWithNoWebsiteCompletesAtOnce) {
    // A favourite of a website the configuration no longer lists does not count.
    addFavourite({0, 5, "Gone", ""}, "x");
    {
        // The website is renamed after adding, so this one favourite belongs to no website the
        // configuration lists.
        auto item = ComicBooksManager::shareBooksManager()->comicBookAtIndex(0);
        item->setWebsite("NotConfigured");
    }
    BackgroundFetch::shared().setFetchHandler([](BackgroundFetch::CompletionHandler handler) {
        AppDelegate::setFetchCompletionHandler(handler);
        AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(true);
    });
    AppDelegate::setUpdateCheckBusy(true);
    BackgroundFetch::shared().performFetch();
    settle();
    // With no website to check, the background pass completes at once with NoData.
    EXPECT_EQ(BackgroundFetch::shared().results(),
              std::vector<BackgroundFetchResult>{BackgroundFetchResult::NoData});
    EXPECT_FALSE(AppDelegate::updateCheckBusy());

    AppDelegate::setUpdateCheckBusy(true);
    AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
    settle();
    EXPECT_FALSE(AppDelegate::updateCheckBusy());
    // The foreground pass still posts once, with an empty string as its object, and sends no
    // request.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(objects, std::vector<std::optional<platform::Value>>{platform::Value(std::string())})
        << "a finished check carries an empty text, which the shelf tells from an add or remove";
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(CheckPassTest, ShelfRefreshWithOnlyTheWebsiteInUseCompletesThroughItsUpdate) {
    struct Case {
        const char* label;
        bool updateLink;
        size_t notifications;
    };
    const std::vector<Case> cases = {
        {"update feed applied", true, 1},
        {"no update link: the update stops early", false, 0},
    };
    const std::string site = siteName(kInUse);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = configDocument();
        // Without updateJlinkBase, the website in use has no update feed to apply.
        if (!c.updateLink) siteEntry(document, site).erase("updateJlinkBase");
        // The stored websites dictionary is removed before the edited document is installed.
        platform::Preferences::standard().removeObjectForKey(StaticParameters::kWebsitesDicKey);
        installConfiguration(document);
        // Each case rebuilds the index from the full feed, then sets the update date back to 100
        // days ago.
        AppDelegate::removeIndexStoreFile(site);
        AppDelegate::requestIndexsJsonByLan(lanOf(kInUse), site);
        settle();
        setLastIndexUpdateDaysAgo(100);
        ComicBooksManager::shareBooksManager()->deleteAllBooks();
        LocalNotifications::shared().reset();
        posted = 0;
        // Chosen after the rebuild, with a known chapter that makes it new if the update feed is
        // applied.
        const auto favourite = feedComics(kInUse, 1)[0];
        addFavourite(favourite, "an old chapter");

        AppDelegate::refreshInShelf();
        // refreshInShelf sets the busy flag before it returns.
        EXPECT_TRUE(AppDelegate::updateCheckBusy());
        // The single post comes in both cases, including when the update stops early.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return posted == 1; }, 30));
        if (c.notifications) waitForNotifications(c.notifications);
        settle();

        EXPECT_FALSE(AppDelegate::updateCheckBusy());
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(LocalNotifications::shared().presented().size(), c.notifications);
        if (c.notifications) {
            EXPECT_EQ(LocalNotifications::shared().presented()[0].body,
                      notificationText(kInUse, {favourite}));
        }
    }
}

// The shelf's pull starts the real check, and the check's own finishing posting stops the spinner and
// puts the updated favourite first (the clock stands still, so the six-second stop never comes).
TEST_F(CheckPassTest, TheShelfsPullStopsWhenTheRealCheckFinishes) {
    platform::ScopedManualClock clock;
    const std::string site = siteName(kInUse);
    AppDelegate::removeIndexStoreFile(site);
    AppDelegate::requestIndexsJsonByLan(lanOf(kInUse), site);
    settle();
    setLastIndexUpdateDaysAgo(100);
    ComicBooksManager::shareBooksManager()->deleteAllBooks();
    const auto favourite = feedComics(kInUse, 1)[0];
    // "Known Already" is added first, so the favourite under test starts second and must be moved
    // to the front.
    addFavourite({kInUse, 0, "Known Already", ""}, "x");
    addFavourite(favourite, "an old chapter");
    // Sort type 0 is set before the shelf loads.
    platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 0);

    // Scenes are registered before the storyboard is asked for the shelf; a wrong type from the
    // cast fails the ASSERT.
    ComicShelfViewController::registerScenes();
    auto shelf = std::dynamic_pointer_cast<ComicShelfViewController>(
        platform::ui::Storyboard::main()->instantiateViewController(
            ComicShelfViewController::kSceneIdentifier));
    ASSERT_TRUE(shelf);
    auto window = std::make_shared<platform::ui::Window>();
    window->setRootViewController(std::make_shared<platform::ui::NavigationController>(shelf));
    window->makeKeyAndVisible();
    // Layout loads the shelf, so its refresh control exists before it is pulled.
    platform::ui::Application::shared().layoutIfNeeded();
    auto refresh = shelf->refreshControl();
    ASSERT_TRUE(refresh);
    // Pulling starts refreshing at once; only the check's posting, not the clock, can stop it.
    refresh->pull();
    EXPECT_TRUE(refresh->isRefreshing());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !refresh->isRefreshing(); }, 30));
    EXPECT_EQ(posted, 1);
    ASSERT_TRUE(objects.back().has_value()) << "the finished check posts an object";
    // The favourite under test is now first on the shelf.
    EXPECT_EQ(ComicBooksManager::shareBooksManager()->comicBookAtIndex(0)->comicName(), favourite.name);
    settle();
    // The window is released before the test ends.
    window.reset();
}

// The configuration download sets the flag and updates the website in use: that update ends the work
// it stands for whatever the favourites hold, so the flag never outlives it.
TEST_F(CheckPassTest, TheConfigurationDownloadsUpdateClearsTheBusyFlagInEveryCase) {
    struct Case {
        const char* label;
        std::vector<int> favouriteSites;
        bool passCompletedBefore;
    };
    const std::vector<Case> cases = {
        {"no favourites", {}, false},
        {"only the website in use", {kInUse}, false},
        {"several websites", {kInUse, 1, 2}, false},
        {"the launch's pass already completed", {kInUse, 1, 2}, true},
    };
    // The index for the website in use is built once; every case then updates it.
    AppDelegate::requestIndexsJsonByLan(lanOf(kInUse), siteName(kInUse));
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComicBooksManager::shareBooksManager()->deleteAllBooks();
        for (int site : c.favouriteSites)
            addFavourite(feedComics(site, 1)[0], "an old chapter");
        // This runs a whole foreground pass first, so the later update has no pass of its own in
        // progress.
        if (c.passCompletedBefore) {
            AppDelegate::setUpdateCheckBusy(true);
            AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
            ASSERT_TRUE(
                platform::RunLoop::main().runUntil([] { return !AppDelegate::updateCheckBusy(); }, 30));
            settle();
        }
        AppDelegate::setUpdateCheckBusy(true);
        // A trip to the background meanwhile holds a background task for the update, and only for it.
        auto& tasks = platform::BackgroundTasks::shared();
        // Going to the background must open exactly one task, the one tied to this update.
        tasks.resetForTesting();
        AppDelegate app;
        app.applicationDidEnterBackground(platform::ui::Application::shared());
        ASSERT_EQ(tasks.activeTasks().size(), 1u);
        // The update alone must clear the busy flag and end the task in every case, and the
        // delegate's stored task identifier returns to 0.
        AppDelegate::updateIndexStore(siteName(kInUse));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !AppDelegate::updateCheckBusy(); }, 30));
        settle();
        EXPECT_FALSE(AppDelegate::updateCheckBusy());
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return tasks.activeTasks().empty(); }, 30))
            << "the background task outlived the update";
        EXPECT_EQ(app.backgroundTaskIdentifier(), 0u);
    }
}

TEST_F(CheckPassTest, AFetchArrivingWhileAnEarlierOneIsPendingCompletesTheEarlierFirst) {
    // The handler only stores each completion, so nothing completes the first fetch on its own.
    BackgroundFetch::shared().setFetchHandler(
        [](BackgroundFetch::CompletionHandler handler) { AppDelegate::setFetchCompletionHandler(handler); });
    BackgroundFetch::shared().performFetch();
    // Storing the second fetch's handler completes the first with NoData, so one result comes back
    // and one handler stays pending.
    BackgroundFetch::shared().performFetch();
    EXPECT_EQ(BackgroundFetch::shared().results(),
              std::vector<BackgroundFetchResult>{BackgroundFetchResult::NoData});
    EXPECT_EQ(BackgroundFetch::shared().pendingCount(), 1u);

    // The pass then completes the one still stored.
    AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(true);
    settle();
    EXPECT_EQ(BackgroundFetch::shared().results().size(), 2u);
    EXPECT_EQ(BackgroundFetch::shared().pendingCount(), 0u);
    EXPECT_EQ(BackgroundFetch::shared().repeatedCompletions(), 0u);
}

} // namespace
} // namespace indextest
