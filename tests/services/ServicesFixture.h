/*
 * Gives every service test the same start: shared services reset, a temporary home with a cloud
 * folder inside it, a manual clock, a Wi-Fi reachability override and an English, US locale.
 * TearDown drains the main run loop, flushes the three comic stores, then resets again, so pending
 * work and unsaved store changes do not reach the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Classes/Ads/AdHelper.h"
#include "Classes/App/Common.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/BackgroundTasks.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/MailComposer.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"

// A fresh home, a manual clock, Wi-Fi, a region outside mainland China, a cloud folder inside the home,
// and every stand-in as a new process finds it.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp resets too, so whatever an earlier test in the same process left in these services
        // is cleared before this one begins.
        resetAll();
        cloudRoot = home.path() / "cloud";
        std::filesystem::create_directories(cloudRoot);
        platform::CloudDocumentStore::shared().setRootForTesting(cloudRoot);
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
    }
    void TearDown() override {
        platform::RunLoop::main().drain();
        // The history and download managers are cast to ComicBooksManager so all three stores fit
        // one list; flushing after the drain writes out changes that queued work made.
        for (auto store :
             {ComicBooksManager::shareBooksManager(),
              std::static_pointer_cast<ComicBooksManager>(ComicHistroyManager::shareHisManager()),
              std::static_pointer_cast<ComicBooksManager>(ComicDownloadedManager::shareDownloadManager())})
            store->flush();
        resetAll();
    }
    static void resetAll() {
        platform::CloudDocumentStore::shared().resetForTesting();
        platform::RatingPrompt::shared().resetForTesting();
        platform::BackgroundTasks::shared().resetForTesting();
        platform::MailComposer::resetForTesting();
        AdHelper::resetForTesting();
        ProcessState::reset();
    }

    // Members are built before SetUp and destroyed after TearDown, so the home and the manual
    // clock last the whole test.
    TempHome home;
    platform::ScopedManualClock clock;
    std::filesystem::path cloudRoot;
};
