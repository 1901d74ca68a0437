#pragma once

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"

// The process-wide state a test can leave behind, put back to a new process's when made and again when
// it goes: the application's configuration, index, feed and launch state, its launch services and
// library stores, the screen registries and records, and every override (network, locale, mirrors,
// HTTP client, free space). Make it after the test's home and clock and let it go before them, so the
// stores are dropped while their home still exists.
class ProcessState final {
public:
    ProcessState() { reset(); }
    ~ProcessState() { reset(); }
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // Background jobs the test started (a page decoded for a reader already closed, a detail page's load)
    // end before the state they read is put back. A job still running after the limit is named on stderr
    // and the reset goes on: the limit is far above any job's time, so only a job that never ends meets it.
    static void waitForBackgroundJobs() {
        constexpr std::chrono::seconds kLimit{60};
        for (auto* pool :
             {&platform::detail::WorkerPool::shared(), &platform::detail::WorkerPool::lowPriority()})
            if (!pool->waitUntilQuiet(kLimit))
                std::cerr << "ProcessState: background jobs still running after " << kLimit.count()
                          << " s; the process's state is put back under them\n";
    }

    // The application's own state only.
    static void resetApplication() {
        waitForBackgroundJobs();
        AppDelegate::resetIndexState(); // waits for the index queue first
        AppDelegate::resetFeedsState();
        AppDelegate::resetConfigurationState();
        AppDelegate::resetLaunchState();
        AppDelegate::setLaunchServices(nullptr);
        AppDelegate::setSharedDelegate(nullptr);
        StaticParameters::resetCopies();
        ComicBooksManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
    }

    static void reset() {
        resetApplication();
        platform::BackgroundFetch::shared().reset();
        platform::LocalNotifications::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Hud::shared().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Device::current().reset();
        platform::ui::ImageLoader::shared().reset();
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Nib::clearRegistry();
        platform::Reachability::shared().setOverride(std::nullopt);
        platform::setFreeSpaceOverrideMiB(std::nullopt);
        platform::MirrorSettings::setAllBaseUrls(std::nullopt);
        platform::HttpClient::setShared(nullptr);
        Common::setLocaleOverride(std::nullopt, std::nullopt);
        platform::Locale::setOverride(std::nullopt, std::nullopt);
    }
};
