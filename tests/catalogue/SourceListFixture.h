/*
 * Shared fixture for the source-list tests. It runs one feed server per suite, and gives each test
 * a fresh process state, scene registry, configuration and website in use. Helpers edit the
 * configuration document, build and read SQLite index files, and present the list as the home page
 * does. The switch's steps are recorded through its onStep hook. Waiting is done by draining
 * queues: waitForIndexCheck after presenting, finishSwitch after a tap that switches, and settle
 * after work on the serial index queue.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/MangaSourceCell.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "support/CatalogueServerTest.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace sourcetest {

using nlohmann::json;
using namespace platform::ui;
namespace fs = std::filesystem;

// A fresh home whose shared configuration is the sample feed server's, a manual clock, a fresh phone
// screen and the list's scenes registered. Feeds come from the server on 127.0.0.1; files placed with
// serveInstead replace the server's documents at the same path.
class SourceListTest : public CatalogueServerTest {
protected:
    // The server starts once per suite and every test in it shares it; each test calls
    // releaseServer in TearDown.
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }

    // The configuration is installed before useWebsite, which looks the name up in that
    // configuration. The introduction flag is set after the state reset so the reset cannot clear
    // it.
    void SetUp() override {
        startProcess();
        resetProcessState();
        Storyboard::clearRegistry();
        Nib::clearRegistry();
        SourceSwitcherViewController::registerScenes();
        // The introduction alert has its own test; elsewhere it would sit over every screen.
        preferences().setBool(SourceSwitcherViewController::kAlertShownInSourceKey, true);
        installConfiguration(configDocument());
        useWebsite("mangachan");
    }

    // Queued work is settled after releasing the server and before state is reset, so it finishes
    // before that state disappears. Window and root are dropped before endProcess.
    void TearDown() override {
        releaseServer();
        settle();
        resetProcessState();
        Storyboard::clearRegistry();
        Nib::clearRegistry();
        m_window.reset();
        m_root.reset();
        endProcess();
    }

    static void resetProcessState() {
        resetApplicationState();
        Application::shared().reset();
        ImageLoader::shared().reset();
    }

    static platform::Preferences& preferences() { return platform::Preferences::standard(); }
    // Dereferences the lookup, so the name must be in the catalogue.
    static int siteIndex(const std::string& name) { return *catalogue().websiteNamed(name); }
    static std::string tagListLink(const std::string& name) {
        return catalogue().tagListLink(siteIndex(name));
    }

    // The document with one more English website, built from PanelBay's entry under another name.
    static json withExtraEnglishSite(json document, const std::string& name) {
        // Copies the last entry of the English section, so the new site shares its links. Other
        // languages are unchanged.
        for (auto& language : document["mangaSource"])
            if (language["lan"] == "English") {
                json extra = language["websites"].back();
                extra["name"] = name;
                language["websites"].push_back(extra);
            }
        return document;
    }

    // The document with eight more websites in every language (copies of its last one under other names),
    // so that the list runs well past a screen.
    static json withEightMoreWebsitesPerLanguage(json document) {
        for (auto& language : document["mangaSource"])
            for (int i = 0; i < 8; ++i) {
                json extra = language["websites"].back();
                // Names run from "<language> extra 0" to "<language> extra 7", e.g. "English extra
                // 3", so they are unique within each language.
                extra["name"] = language["lan"].get<std::string>() + " extra " + std::to_string(i);
                language["websites"].push_back(extra);
            }
        return document;
    }

    static void useWebsite(const std::string& name) {
        // The in-use dictionary is set from each record whose name matches, so the last match
        // wins. If none matches, the assert below fails.
        for (const auto& record : AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags())
            if (record.stringOr("name") == name) StaticParameters::setWebsiteInUseDic(*record.asDictionary());
        ASSERT_EQ(StaticParameters::websiteInUse(), name);
    }

    static fs::path indexPath(const std::string& website) {
        // Dereferences the optional path; the file name comes from the index store name for that
        // website.
        return *ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(website));
    }

    // An index holding the table (and the named rows).
    static void buildIndex(const std::string& website, const std::vector<std::string>& names = {}) {
        // The table SQL runs once, then each name is inserted through a bound parameter, one row
        // per name. An empty list leaves an empty table.
        auto db = AppDelegate::initDB(website);
        ASSERT_TRUE(db);
        db->exec(IndexStore::kCreateMangasTableSql);
        for (const auto& name : names) {
            SQLite::Statement insert(*db, "insert into mangas (name) values (?)");
            insert.bind(1, name);
            insert.exec();
        }
    }

    // A missing file and a file without the mangas table both give an empty list, so an absent
    // index reads the same as an empty one.
    static std::vector<std::string> indexNames(const std::string& website) {
        std::vector<std::string> names;
        if (!fs::exists(indexPath(website))) return names;
        SQLite::Database db(indexPath(website).string(), SQLite::OPEN_READONLY);
        if (!db.tableExists("mangas")) return names;
        SQLite::Statement q(db, "select name from mangas");
        while (q.executeStep())
            names.push_back(q.getColumn(0).getString());
        return names;
    }

    // The feed cache's copy of the link, stored as downloaded (gzip).
    static void cacheFeed(const std::string& link, const std::string& document) {
        // The document is gzip-compressed before the atomic write, matching what the feed cache
        // expects to find.
        ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(link),
                                                  platform::gzipCompress(document)));
    }

    // Returns nullopt when the preference is missing or not an array. A non-string element becomes
    // "?", so a wrong type shows up in comparisons.
    std::optional<std::vector<std::string>> filterSources() {
        auto stored = preferences().objectForKey(SourceSwitcherViewController::kFilterSourcesKey);
        if (!stored || !stored->asArray()) return std::nullopt;
        std::vector<std::string> names;
        for (const auto& v : *stored->asArray())
            names.push_back(v.asString() ? *v.asString() : "?");
        return names;
    }
    void setFilterSources(const std::vector<std::string>& names) {
        platform::Value::Array array(names.begin(), names.end());
        preferences().setObject(SourceSwitcherViewController::kFilterSourcesKey, platform::Value(array));
    }

    // Presents the list in a navigation controller over a plain root screen, as the home page does, and
    // waits for its built-index check.
    std::shared_ptr<SourceSwitcherViewController> openList(bool fromSearch = false) {
        // A fresh root and window on each call. They are held in members so they outlive the call,
        // and any earlier pair is replaced.
        m_root = std::make_shared<ViewController>();
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        auto list = std::dynamic_pointer_cast<SourceSwitcherViewController>(
            Storyboard::main()->instantiateViewController(
                Device::current().isPad() ? SourceSwitcherViewController::kPadSceneIdentifier
                                          : SourceSwitcherViewController::kPhoneSceneIdentifier));
        EXPECT_TRUE(list);
        if (!list) return nullptr;
        list->setIsFromSearchVC(fromSearch);
        // The hook may run off the main thread, hence the lock around m_steps.
        list->sourceSwitch().onStep = [this](const std::string& step) {
            std::lock_guard lock(m_stepsMutex);
            m_steps.push_back(step);
        };
        auto nav = std::make_shared<NavigationController>(list);
        nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        m_root->presentViewController(nav, false);
        Application::shared().layoutIfNeeded();
        waitForIndexCheck();
        return list;
    }

    // Waits for all work on the high-priority global queue, then drains the main loop so
    // completions posted back to it run too.
    static void waitForIndexCheck() {
        platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
        platform::RunLoop::main().drain();
    }

    std::shared_ptr<MangaSourceCell> cellAt(SourceSwitcherViewController& list, IndexPath ip) {
        return std::dynamic_pointer_cast<MangaSourceCell>(list.table()->cellForRow(ip));
    }

    // Finds the website's language, then its row within that language's section. Both lookups are
    // dereferenced, so the website must exist.
    IndexPath pathOf(const std::string& website) {
        return *AppDelegate::sharedAppEntranceJson()->findIndexPathByLan(
            *AppDelegate::sharedAppEntranceJson()->languageByWebsite(website), website);
    }

    // Returns a copy taken under the lock, so callers read it without holding the lock.
    std::vector<std::string> steps() {
        std::lock_guard lock(m_stepsMutex);
        return m_steps;
    }
    void clearSteps() {
        std::lock_guard lock(m_stepsMutex);
        m_steps.clear();
    }
    bool sawStep(const std::string& step) {
        auto all = steps();
        return std::find(all.begin(), all.end(), step) != all.end();
    }

    // Until the switch's worker has nothing left to do but its delayed overlay hiding.
    void finishSwitch(SourceSwitcherViewController& list) {
        // The switch is over when it logged setImageLoaderHeader, or when it logged failed and the
        // overlay is in text mode. The worker queue and main loop are then emptied once more.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
            if (sawStep("setImageLoaderHeader")) return true;
            return sawStep("failed") && list.progressHud() &&
                   list.progressHud()->mode() == ProgressHud::Mode::Text;
        }));
        platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
        platform::RunLoop::main().drain();
    }

    // The first Referer among the image loader's default headers, or nullopt when there is none.
    static std::optional<std::string> defaultReferer() {
        for (const auto& [name, value] : ImageLoader::shared().defaultHeaders())
            if (name == "Referer") return value;
        return std::nullopt;
    }

    // Until the index queue and the main queue have nothing left.
    static void settle() {
        // Three rounds, because main-thread work can add to the serial queue and that work can
        // post back to the main thread; one round could leave such a chain unfinished.
        for (int i = 0; i < 3; ++i) {
            AppDelegate::serialQueue()->waitAll();
            platform::RunLoop::main().drain();
        }
    }

    // Held for the whole test, so the manual clock stays in effect from fixture construction to
    // destruction.
    platform::ScopedManualClock clock;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<Window> m_window;

private:
    // Guards m_steps, which onStep writes and steps, clearSteps and sawStep read.
    std::mutex m_stepsMutex;
    std::vector<std::string> m_steps;
};

} // namespace sourcetest
