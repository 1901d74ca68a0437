/*
 * Waits for a named comic to show up in an index database, then pushes its detail screen onto the
 * navigation controller of the window's selected tab. openWhenReady starts a repeating
 * main-run-loop timer that polls every half second. Each tick searches the databases with
 * findComic and finds the navigation with selectedNavigation. It holds off while another screen is
 * presented or an alert is visible. The match's fields go through the ComicDetailOpening setters
 * before the push.
 */
#include "Classes/Detail/ComicDetailLaunchEntry.h"

#include <filesystem>
#include <optional>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "Classes/App/ComicDetailOpening.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPollInterval = 0.5;
// 240 polls at 0.5 s give up after 120 seconds.
constexpr int kMaxPolls = 240;

// website is the database file's stem; the other fields follow the query's column order.
struct Found {
    std::string website, name, cover, latest, link;
};

// The comic in any index database; read-only, so a build in progress is never disturbed.
std::optional<Found> findComic(const std::string& comicName) {
    // With an error code, a missing or unreadable directory gives an empty loop instead of
    // throwing.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(ComicFileManager::getIndexStoreSavedDirectory(), ec)) {
        if (entry.path().extension() != ".db") continue;
        try {
            SQLite::Database db(entry.path().string(), SQLite::OPEN_READONLY);
            if (!db.tableExists("mangas")) continue;
            SQLite::Statement query(db,
                                    "select name, cover, latest, mJLink from mangas where name = ? limit 1");
            query.bind(1, comicName);
            // No row here: move to the next file, so the first match in directory order wins.
            if (!query.executeStep()) continue;
            return Found{entry.path().stem().string(), query.getColumn(0).getString(),
                         query.getColumn(1).getString(), query.getColumn(2).getString(),
                         query.getColumn(3).getString()};
        } catch (const std::exception&) {
            continue; // being written: the next poll looks again
        }
    }
    return std::nullopt;
}

// Returns null unless the root, or the selected tab's screen, is a navigation controller.
platform::ui::NavigationController* selectedNavigation(platform::ui::Window& window) {
    auto* root = window.rootViewController().get();
    if (auto* tabs = dynamic_cast<platform::ui::TabBarController*>(root))
        root = tabs->selectedViewController();
    return dynamic_cast<platform::ui::NavigationController*>(root);
}

} // namespace

void ComicDetailLaunchEntry::openWhenReady(const std::shared_ptr<platform::ui::Window>& window,
                                           const std::string& comicName) {
    // Shared so every tick of the copied lambda sees the same count and timer id; the id is
    // written after scheduling but read only when a tick runs.
    auto polls = std::make_shared<int>(0);
    auto timer = std::make_shared<platform::RunLoop::TimerId>(0);
    // Weak, so the timer never keeps the window alive; a gone window stops the polling.
    std::weak_ptr<platform::ui::Window> weakWindow = window;
    *timer =
        platform::RunLoop::main().scheduleRepeating(kPollInterval, [weakWindow, comicName, polls, timer] {
            auto window = weakWindow.lock();
            // Pre-increment: the 241st tick cancels, so at most 240 lookups run.
            if (!window || ++*polls > kMaxPolls) {
                platform::RunLoop::main().cancel(*timer);
                return;
            }
            auto found = findComic(comicName);
            auto* navigation = selectedNavigation(*window);
            // Behind nothing: a launch alert or a presented screen first goes away.
            if (!found || !navigation || window->rootViewController()->presentedViewController() ||
                !platform::ui::Presenter::shared().visibleAlerts().empty())
                return;
            // Stopped before the push, so one match opens the screen at most once.
            platform::RunLoop::main().cancel(*timer);
            auto board = platform::ui::Storyboard::main();
            auto detail =
                board ? board->instantiateViewController(ComicDetailOpening::kSceneIdentifier) : nullptr;
            auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
            if (!opening) return;
            // The database is named after its website ("%@.db").
            opening->setComicWebsite(found->website);
            opening->setComicName(found->name);
            opening->setComicCoverUrl(found->cover);
            opening->setLatestUpdateVolumeName(found->latest);
            opening->setComicDetailUrl(found->link);
            platform::log("opening the detail screen of %s", found->name.c_str());
            navigation->pushViewController(detail, true);
        });
}
