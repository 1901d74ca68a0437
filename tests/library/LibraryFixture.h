/*
 * Base fixture for the library tests. Each test starts a process and registers the application's
 * scenes in SetUp, and ends the process in TearDown, while a manual clock member holds time for
 * the whole test. The comic helper builds items with fixed local cover and detail URLs and, when
 * asked, a read date some days before a given time. The names helper turns item lists into name
 * lists so assertions read as plain strings.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"

namespace librarytest {

using namespace platform::ui;
using Items = ComicBooksManager::Items;

// Seconds in a day. The comic helper scales daysAgo by it, so 2.5 days becomes 216000 seconds.
constexpr double kDay = 86400;

// A fresh phone, home, preferences, stores and storyboard for each test, on a manual clock.
class LibraryTest : public AppFixture {
protected:
    void SetUp() override {
        startProcess();
        registerApplicationScenes();
    }
    void TearDown() override { endProcess(); }

    // Reads the shared clock, so helpers that take a time use the same date the code under test
    // sees.
    platform::Date now() const { return platform::Clock::shared().date(); }

    // A daysAgo of nullopt leaves the read date unset. Any value sets the read date relative to
    // the now passed in, not to the clock.
    static std::shared_ptr<ComicBookItem> comic(const std::string& name, std::optional<double> daysAgo,
                                                platform::Date now) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(name);
        item->setComicUrl("http://127.0.0.1/detail/" + name + ".json.gz");
        item->setWebsite("InkHarbor");
        item->setComicCoverUrl("http://127.0.0.1/cover/" + name + ".jpg");
        item->setComicRecentUpdate("Chapter 9");
        item->setRecordChapterName("Chapter 3");
        // The offset is negated so the date lies in the past: daysAgo 1 gives now minus 86400
        // seconds.
        if (daysAgo) item->setReadedDate(now.addingTimeInterval(-*daysAgo * kDay));
        return item;
    }

public:
    // Writes "null" for an empty pointer and "?" for an item without a name, so a failing
    // comparison shows which entry went wrong.
    static std::vector<std::string> names(const Items& items) {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(i ? i->comicName().value_or("?") : "null");
        return out;
    }

protected:
    platform::ScopedManualClock m_clock;
};

} // namespace librarytest
