/*
 * A shared gtest fixture for the search tests. Once per suite it starts the sample feed server
 * with five comics per website. Before each test it starts the app process, clears app state,
 * installs the server's configuration, records the English website names and puts the first one in
 * use. Helpers write index databases through the app's own index code, locate index files, set the
 * source filter, drain the queues and open the search screen. `TearDown` releases the window and
 * root, drains pending work, then resets the registries and shared singletons before ending the
 * process.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/AutoCompleteSearchBar.h"
#include "Classes/Catalogue/SearchComicsViewController.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/SearchItem.h"
#include "app/ApplicationProcess.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "support/CatalogueServerTest.h"
#include "support/PushedDetail.h"

namespace searchtest {

// One comic row as the index feed carries it.
struct Comic {
    // When absent, `buildIndex` leaves the "name" key out of the row, so the stored name is absent
    // rather than empty.
    std::optional<std::string> name;
    // Defaults to "Someone"; `std::nullopt` leaves the "author" key out, while "" stores an empty
    // author.
    std::optional<std::string> author = std::string("Someone");
    std::string genres = "";
    // Written into the row as a decimal string.
    int64_t rn = 0;
    bool isOn = true;
};

// Builds an item that carries only a name and an author.
inline SearchItem item(std::optional<std::string> name, std::optional<std::string> author) {
    SearchItem it;
    it.setName(std::move(name));
    it.setAuthor(std::move(author));
    return it;
}

// Prints "(null)" for an absent name so that it differs from an empty one in comparisons.
inline std::vector<std::string> names(const std::vector<SearchItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items)
        out.emplace_back(it.name().value_or("(null)"));
    return out;
}

// A fresh home with the sample feed server's configuration (English: three websites), the first English
// website in use, and index databases written by the application's own index code from rows a test gives.
class SearchTest : public CatalogueServerTest {
protected:
    // The server runs for the whole suite; `comicsPerWebsite` is 5.
    static void SetUpTestSuite() {
        feedserver::FeedServerOptions options;
        options.catalogue.comicsPerWebsite = 5;
        startServer(options);
    }
    static void TearDownTestSuite() { stopServer(); }

    // The configuration must be installed before the English names are read. At least three are
    // required because tests use english[0] to english[2]. The registries are cleared before the
    // scenes are registered again, so scenes from an earlier test are not reused.
    void SetUp() override {
        startProcess();
        resetApplicationState();
        platform::ui::Device::current().reset();
        platform::ui::Presenter::shared().reset();
        installConfiguration(configDocument());
        english = *AppDelegate::sharedAppEntranceJson()->websiteNamesByLan("English");
        ASSERT_GE(english.size(), 3u);
        useWebsite(english[0]);
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Nib::clearRegistry();
        ApplicationProcess::registerScenes();
    }
    // Forwards to `testsupport::pushedDetail`, so tests can find the detail page pushed onto a
    // navigation controller.
    static ComicDetail* pushedDetail(platform::ui::NavigationController* navigation) {
        return testsupport::pushedDetail(navigation);
    }

    void TearDown() override {
        // The window and root are released first, so that `settle` also runs any work their
        // teardown queues.
        m_window.reset();
        m_root.reset();
        settle();
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Nib::clearRegistry();
        platform::ui::Application::shared().reset();
        platform::ui::ImageLoader::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Device::current().reset();
        resetApplicationState();
        endProcess();
    }

    // Puts in use every configuration record whose "name" matches. The assertion fails the test
    // when the website in use did not end up as `name`.
    static void useWebsite(const std::string& name) {
        for (const auto& record : AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags())
            if (record.stringOr("name") == name) StaticParameters::setWebsiteInUseDic(*record.asDictionary());
        ASSERT_EQ(StaticParameters::websiteInUse(), name);
    }

    static void settle() {
        // Three passes let work that one queue posts onto another also run before the test
        // continues.
        for (int i = 0; i < 3; ++i) {
            platform::DispatchQueue::global()->waitAll();
            AppDelegate::serialQueue()->waitAll();
            platform::RunLoop::main().drain();
        }
    }

    // Builds the website's index database with the index code, from these rows.
    static void buildIndex(const std::string& site, const std::vector<Comic>& comics) {
        nlohmann::json rows = nlohmann::json::array();
        int i = 0;
        for (const auto& c : comics) {
            nlohmann::json row = {{"cover", "http://127.0.0.1/c/" + std::to_string(i) + ".jpg"},
                                  {"latest", "Ch " + std::to_string(i)},
                                  {"mJLink", "http://127.0.0.1/" + site + "/" + std::to_string(i)},
                                  {"r", "4.5"},
                                  {"rn", std::to_string(c.rn)},
                                  {"isOn", c.isOn},
                                  {"genres", c.genres}};
            if (c.name) row["name"] = *c.name;
            if (c.author) row["author"] = *c.author;
            rows.push_back(row);
            ++i;
        }
        auto json = std::make_shared<IndexItemJson>(rows.dump());
        // `ASSERT_TRUE` inside this void helper fails the test and returns from the helper, not
        // from the test body.
        ASSERT_TRUE(AppDelegate::addComicItemsToIndexStoreWithIndexJson(json, AppDelegate::initDB(site)));
    }

    static std::string indexPath(const std::string& site) {
        // Dereferences the optional path, which a test uses only where a path is expected.
        return *ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(site));
    }

    // Stores the names under "filterSources"; the tests show that listed websites are then left
    // out of searches.
    static void setFilter(const std::vector<std::string>& sites) {
        platform::Value::Array names;
        for (const auto& s : sites)
            names.emplace_back(s);
        platform::Preferences::standard().setObject("filterSources", platform::Value(std::move(names)));
    }

    // The search screen as the home page opens it: in its own navigation controller, full screen, over
    // a root screen in the key window; loaded, shown and its suggestion strings read.
    std::shared_ptr<SearchComicsViewController> openSearch() {
        // The window and root are kept in the fixture so the presented screen stays alive until
        // `TearDown`.
        m_root = std::make_shared<platform::ui::ViewController>();
        m_window = std::make_shared<platform::ui::Window>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        auto screen = std::dynamic_pointer_cast<SearchComicsViewController>(
            platform::ui::Storyboard::main()->instantiateViewController(
                SearchComicsViewController::kSceneIdentifier));
        // `EXPECT` rather than `ASSERT` because the helper returns a value; a failed cast returns
        // null.
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        auto nav = std::make_shared<platform::ui::NavigationController>(screen);
        nav->setModalPresentationStyle(platform::ui::ModalPresentationStyle::FullScreen);
        m_root->presentViewController(nav, false);
        platform::ui::Application::shared().layoutIfNeeded();
        settle();
        return screen;
    }

    // Filled in `SetUp` with the English websites in configuration order.
    std::vector<std::string> english;
    std::shared_ptr<platform::ui::Window> m_window;
    std::shared_ptr<platform::ui::ViewController> m_root;
};

} // namespace searchtest
