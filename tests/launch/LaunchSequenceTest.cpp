/*
 * Tests of the launch sequence as seen through the recording services and the manual clock. A
 * later launch's immediate calls run in a fixed order; then its delayed steps fire at 3 s (ad
 * load, in-app message), 5 s (download resumption, cache clearing, website list) and 11 s (crash
 * counter cleared). Other tests cover the defaults a first launch stores, cloud restore or backup
 * and the mirror choice by launch kind, and the removal of interrupted writes' temporary files.
 * The rest cover when the website list is offered, the start tab, the status bar over each tab's
 * title bar, placeholder tabs, and a throwing check pass.
 */
#include "Classes/Library/ComicShelfViewController.h"
#include "LaunchFixture.h"

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UrlCache.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <unistd.h>

#include <filesystem>

namespace launchtest {
namespace {

using Strings = std::vector<std::string>;

TEST_F(LaunchTest, LaterLaunchRunsEveryStepInOrderThenTheDelayedCallsOnTheirTimeline) {
    storeLaterLaunch();
    prefs().setBool(AppDelegate::kNFavoriteKey, true);
    // nFavorite YES on a later launch makes the launch choose the mirror, so the configuration is
    // cached under the link it will read.
    cacheConfiguration({"SiteA", "SiteB"});
    prefs().setBool(AppDelegate::kDownloadInMobileNetKey, true);

    ASSERT_TRUE(launch());
    // A later launch backs up to the cloud instead of restoring. The check pass runs with
    // background NO, and the observer is the last immediate step.
    EXPECT_EQ(trace, (Strings{"configureRatingPrompt", "startCrashReporting", "setRatingPromptDelegate",
                              "startAnalytics", "setCloudStoreDelegate", "backupFileToIcloud",
                              "requestComicTagsJson", "requestAppEntranceJson", "checkPass NO",
                              "setNotificationCenterDelegate", "registerForRemoteNotifications 7",
                              "setAudioCategoryAmbient", "initAds", "addiCloudFilesObserver"}));
    // Still 1 here: the counter is cleared only at 11 s, shown at the end of this test.
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 1);
    EXPECT_TRUE(AppDelegate::updateCheckBusy());
    EXPECT_FALSE(AppDelegate::isCrashSafeMode());
    EXPECT_TRUE(AppDelegate::mirrorFlag());
    EXPECT_EQ(platform::BackgroundFetch::shared().minimumBackgroundFetchInterval(),
              platform::BackgroundFetch::kMinimumIntervalNever)
        << "background fetch is a first-launch default; this later launch never stored it";

    size_t mark = trace.size();
    // Nothing is recorded before 3 s.
    advanceTo(2.999);
    EXPECT_TRUE(since(mark).empty());
    EXPECT_TRUE(platform::ui::Presenter::shared().history().empty())
        << "no reset alert outside crash-safe mode";

    advanceTo(3);
    // At 3 s the ad timer that initAds scheduled fires first, then the in-app message check.
    EXPECT_EQ(since(mark), (Strings{"loadFullScreenAd", "checkInApplicationMessage"}));

    mark = trace.size();
    advanceTo(4.999);
    EXPECT_TRUE(since(mark).empty());
    advanceTo(5);
    // At 5 s downloads resume, the cache is cleared and the website list is presented.
    EXPECT_EQ(since(mark), (Strings{"nextVolDownloadBegin", "clearCacheInBackgournd"}));
    auto* presented = window->rootViewController()->presentedViewController();
    ASSERT_NE(presented, nullptr);
    auto* navigation = dynamic_cast<platform::ui::NavigationController*>(presented);
    ASSERT_NE(navigation, nullptr);
    auto* sources = offeredSourceList();
    ASSERT_NE(sources, nullptr) << "the phone's website list";
    EXPECT_EQ(sources->storyboardIdentifier(), SourceSwitcherViewController::kPhoneSceneIdentifier);
    EXPECT_FALSE(sources->isFromSearchVC());
    EXPECT_EQ(navigation->modalPresentationStyle(), platform::ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(navigation->modalTransitionStyle(), platform::ui::ModalTransitionStyle::CoverVertical);

    // The counter drops to 0 exactly at 11 s, so a launch that lives that long does not count as a
    // start-up crash.
    advanceTo(10.999);
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 1);
    advanceTo(11);
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 0);
    platform::Preferences::resetStandard();
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 0) << "the reset is synchronised";
}

TEST_F(LaunchTest, FirstLaunchStoresTheDefaultsAndNeverOffersTheSourceList) {
    cloudAvailable = true;
    ASSERT_TRUE(launch());
    // The configuration is cached after the launch, when the first-launch key and nFavorite are
    // already stored. The list is therefore withheld at 6 s even though a configuration exists.
    cacheConfiguration({"SiteA"});

    EXPECT_TRUE(traced("restoreFileFromIcloud"));
    EXPECT_FALSE(traced("backupFileToIcloud"));
    EXPECT_TRUE(AppDelegate::mirrorFlag());
    EXPECT_EQ(platform::BackgroundFetch::shared().minimumBackgroundFetchInterval(),
              AppDelegate::kMinimumBackgroundFetchInterval);

    // Read back from the file: the defaults were synchronised.
    platform::Preferences::resetStandard();
    for (const char* key : {AppDelegate::kAppIsNotFirstLaunchKey, AppDelegate::kReadInMobileNetKey,
                            AppDelegate::kUpdateComicBackgroundKey, AppDelegate::kIsScrollModeKey,
                            AppDelegate::kIsScrollHorizontallyKey, AppDelegate::kNFavoriteKey})
        EXPECT_TRUE(prefs().boolForKey(key)) << key;
    auto useIcloud = prefs().objectForKey(AppDelegate::kUseIcloudKey);
    ASSERT_TRUE(useIcloud) << "\"useIcloud\" is stored, as NO";
    EXPECT_EQ(useIcloud->asBool(), std::optional<bool>(false));

    advanceTo(6);
    EXPECT_FALSE(offeredSourceList());
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

// The cases expect a restore only on a first launch with the cloud available, and a backup on
// every later launch. The mirror is chosen on a first launch, or on a later one with nFavorite
// YES.
TEST_F(LaunchTest, CloudRestoreAndMirrorFollowTheLaunchKind) {
    struct Case {
        const char* name;
        bool later;
        bool nFavorite;
        bool cloud;
        bool restores;
        bool backsUp;
        bool mirror;
    };
    const Case cases[] = {
        {"first launch, cloud available", false, false, true, true, false, true},
        {"first launch, no cloud", false, false, false, false, false, true},
        {"later launch, nFavorite YES", true, true, true, false, true, true},
        {"later launch, nFavorite NO", true, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.later) storeLaterLaunch();
        prefs().setBool(AppDelegate::kNFavoriteKey, c.nFavorite);
        cloudAvailable = c.cloud;
        launch();
        EXPECT_EQ(traced("restoreFileFromIcloud"), c.restores);
        EXPECT_EQ(traced("backupFileToIcloud"), c.backsUp);
        EXPECT_EQ(AppDelegate::mirrorFlag(), c.mirror);
    }
}

// A write a kill interrupted leaves its temporary file beside its target; the next launch removes it
// from every folder the program writes whole files to, but never the file of a writer still running
// (this process, or another on the same home), of another machine (the cloud folder is synced), or of
// another program.
TEST_F(LaunchTest, ALaunchRemovesTheTemporaryFilesOfWritesAKillInterrupted) {
    namespace fs = std::filesystem;
    const fs::path cloudRoot = home->path() / "cloud";
    ASSERT_TRUE(platform::createDirectories(cloudRoot / platform::CloudDocumentStore::kDocumentsFolder));
    platform::CloudDocumentStore::shared().setRootForTesting(cloudRoot);
    // The destructor returns the cloud store to its normal root when the test leaves scope,
    // including on an early ASSERT return.
    struct Reset {
        ~Reset() { platform::CloudDocumentStore::shared().resetForTesting(); }
    } reset;

    // No process has this id: it lies beyond any kernel's process-id limit.
    const std::string killed = platform::temporaryFileName(999999999);
    // This process's own id stands for a writer that is still running.
    const std::string running = platform::temporaryFileName(::getpid());
    // The same writer's name with one digit of its machine's or its boot's part changed.
    auto changed = [](std::string name, size_t offset) {
        // The offset counts characters after the '@'. The digit at that position is flipped
        // between '0' and '1', or set to '0' if it is anything else, so the name differs in
        // exactly that position.
        char& digit = name[name.find('@') + 1 + offset];
        digit = digit == '0' ? '1' : '0';
        return name;
    };
    const std::string otherMachine = changed(killed, 0);
    const std::string earlierBoot = changed(running, 8);
    // A name with no '@' part, so nothing in it identifies a machine.
    const std::string olderBuild = ".inkshelf-tmp-999999999-3-17";

    struct Case {
        const char* what;
        fs::path folder;
        bool synced;
    };
    const fs::path support = platform::Sandbox::applicationSupport();
    const Case cases[] = {
        {"archives", platform::Sandbox::documents(), false},
        {"preferences", platform::Sandbox::preferences(), false},
        {"support folder", support, false},
        {"feed cache", ComicFileManager::getJsonSavedDirectory(), false},
        {"index databases", ComicFileManager::getIndexStoreSavedDirectory(), false},
        {"pages", *ComicFileManager::getMangaDirByWebsite("SiteA", "A comic"), false},
        {"caches", platform::Sandbox::caches(), false},
        {"cover cache", platform::ui::ImageLoader::shared().diskCacheFolder(), false},
        {"response cache", platform::Sandbox::caches() / platform::UrlCache::kFolderName, false},
        {"outbox", platform::MailComposer::outboxFolder(), false},
        {"shared", platform::ShareSheet::sharedFolder(), false},
        {"album", platform::PhotoAlbum::albumFolder(), false},
        {"cloud", cloudRoot / platform::CloudDocumentStore::kDocumentsFolder, true},
    };
    // Names another program could give its own files.
    const std::vector<std::string> notOurs{".inkshelf-tmp-notapid",           ".inkshelf-tmp-999999999",
                                           ".inkshelf-tmp-999999999@xyz-1-2", "comicBooks.dat.tmp",
                                           ".syncthing.comicBooks.dat.tmp",   "~comicBooks.dat"};
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::createDirectories(c.folder));
        // Each candidate is 1 MiB (1 << 20 bytes), and each non-matching name holds "kept".
        for (const auto& name : {killed, earlierBoot, running, otherMachine, olderBuild})
            ASSERT_TRUE(platform::writeFileAtomically(c.folder / name, std::string(1 << 20, 'x')));
        for (const auto& name : notOurs)
            ASSERT_TRUE(platform::writeFileAtomically(c.folder / name, "kept"));
        // Our names on a folder and on a link: not files our writes left.
        fs::create_directory(c.folder / changed(killed, 15));
        fs::create_symlink("comicBooks.dat.tmp", c.folder / changed(killed, 14));
    }

    ASSERT_TRUE(launch());
    // Waits for background-queue work to finish before checking the folders.
    platform::DispatchQueue::global(platform::QueuePriority::Background)->waitAll();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(fs::exists(c.folder / killed)) << "a write killed on this machine";
        EXPECT_FALSE(fs::exists(c.folder / earlierBoot)) << "a write of an earlier boot";
        EXPECT_TRUE(fs::exists(c.folder / running)) << "a write still in flight here";
        EXPECT_TRUE(fs::exists(c.folder / otherMachine)) << "another machine's write";
        // An older build's name says nothing of its machine: judged by its process only where no other
        // machine writes.
        EXPECT_EQ(fs::exists(c.folder / olderBuild), c.synced);
        for (const auto& name : notOurs)
            EXPECT_TRUE(fs::exists(c.folder / name)) << name;
        EXPECT_TRUE(fs::is_directory(c.folder / changed(killed, 15)));
        EXPECT_TRUE(fs::is_symlink(c.folder / changed(killed, 14)));
    }
}

// The cases expect the list on a later launch with a cached ordinary configuration that has not
// been shown before, in the phone or tablet scene by device class. Nothing is presented if the
// list was shown before, if the configuration is alternate, or if none is cached.
TEST_F(LaunchTest, SourceListIsOfferedOnlyWithAUsableConfigurationUntilShownOnce) {
    struct Case {
        const char* name;
        bool shownBefore;
        std::optional<bool> alternate; // nullopt: no cached configuration
        bool pad;
        std::optional<std::string> scene; // of the offered list
    };
    const Case cases[] = {
        {"phone", false, false, false, SourceSwitcherViewController::kPhoneSceneIdentifier},
        {"tablet", false, false, true, SourceSwitcherViewController::kPadSceneIdentifier},
        {"already shown once", true, false, false, std::nullopt},
        {"alternate configuration", false, true, false, std::nullopt},
        {"no configuration yet", false, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.pad) platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
        storeLaterLaunch();
        prefs().setBool(AppDelegate::kNFavoriteKey, true);
        prefs().setBool(AppDelegate::kAlertShownInSourceKey, c.shownBefore);
        // No configuration is cached when alternate is nullopt.
        if (c.alternate) cacheConfiguration({"SiteA"}, *c.alternate);
        launch();
        advanceTo(5);
        // In these cases nothing is presented by the 5 s step.
        if (!c.scene) {
            EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
            continue;
        }
        auto* sources = offeredSourceList();
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources->storyboardIdentifier(), c.scene);
        EXPECT_FALSE(sources->isFromSearchVC());
    }
}

TEST_F(LaunchTest, StartTabComesFromFirstInterfaceNum) {
    struct Case {
        std::optional<int64_t> stored;
        int selected;
    };
    // The cases expect stored values 0 to 3 to select the next tab (n + 1), and stored 4, negative
    // or out-of-range values to select tab 0; an absent value behaves like 0.
    const Case cases[] = {{std::nullopt, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {-1, 0}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        TearDown();
        SetUp();
        if (c.stored) prefs().setInteger(AppDelegate::kFirstInterfaceNumKey, *c.stored);
        launch();
        auto* tabs = dynamic_cast<platform::ui::TabBarController*>(window->rootViewController().get());
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->selectedIndex(), c.selected);
    }
}

// The launch's appearance gives the whole application a light status bar, and every tab's brand-coloured
// title bar draws its background up under it, its frame below it.
TEST_F(LaunchTest, EveryTabShowsALightStatusBarOverItsTitleBar) {
    launch();
    auto& app = platform::ui::Application::shared();
    EXPECT_EQ(app.statusBarStyle(), platform::ui::StatusBarContent::LightContent);
    auto* tabs = dynamic_cast<platform::ui::TabBarController*>(window->rootViewController().get());
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < AppDelegate::kTabCount; ++i) {
        SCOPED_TRACE(i);
        tabs->userSelectTab(i);
        // Layout runs after each selection so the bar's frame reflects the selected tab.
        app.layoutIfNeeded();
        auto* navigation = dynamic_cast<platform::ui::NavigationController*>(tabs->selectedViewController());
        ASSERT_NE(navigation, nullptr);
        const auto& bar = navigation->navigationBar();
        // Converting to nullptr gives window coordinates: the bar's frame starts 20 below the top,
        // and its background extends the same 20 above.
        EXPECT_DOUBLE_EQ(bar.convertRectTo(bar.bounds(), nullptr).minY(), 20);
        EXPECT_DOUBLE_EQ(bar.backgroundExtensionAbove(), 20);
        EXPECT_TRUE(app.snapshot()["statusBar"]["light"].get<bool>());
    }
}

TEST_F(LaunchTest, TabsWithoutTheirScreenShowAPlaceholderTitledLikeTheTab) {
    // Only the window is built, without a launch, and before any tab screen is registered.
    makeWindow();
    auto* tabs = dynamic_cast<platform::ui::TabBarController*>(window->rootViewController().get());
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->viewControllers().size(), static_cast<size_t>(AppDelegate::kTabCount));
    for (int i = 0; i < AppDelegate::kTabCount; ++i) {
        auto* navigation =
            dynamic_cast<platform::ui::NavigationController*>(tabs->viewControllers()[i].get());
        ASSERT_NE(navigation, nullptr);
        const auto title = platform::localizedString(AppDelegate::kTabTitleKeys[i]);
        EXPECT_EQ(navigation->tabBarItem().title, title);
        // Each placeholder screen carries the same localized title as its tab item.
        EXPECT_EQ(navigation->topViewController()->title(), title);
    }

    // A registered tab screen takes its place: the application's shelf.
    ComicShelfViewController::registerScenes();
    // A fresh instantiation is needed to pick up the scenes registered just before.
    auto root = platform::ui::Storyboard::main()->instantiateInitialViewController();
    auto* fresh = dynamic_cast<platform::ui::TabBarController*>(root.get());
    ASSERT_NE(fresh, nullptr);
    // Index 1 is the tab whose registered screen is the shelf.
    auto* shelfTab = dynamic_cast<platform::ui::NavigationController*>(fresh->viewControllers()[1].get());
    EXPECT_TRUE(dynamic_cast<ComicShelfViewController*>(shelfTab->topViewController()));
}

TEST_F(LaunchTest, AnExceptionFromTheCheckPassIsIgnoredAndTheLaunchGoesOn) {
    checkPassThrows = true;
    EXPECT_TRUE(launch());
    // The launch still returns true and still reaches its last immediate step, as in the full
    // order of the later-launch test.
    EXPECT_EQ(trace.back(), "addiCloudFilesObserver");
}

} // namespace
} // namespace launchtest
