#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

// A suite against the loopback feed server and its sample catalogue: one server for the suite, which
// serves files placed below its root in place of its own documents, and for each test a fresh home set
// up as a new process would be (its own HTTP client, the server as every configuration mirror, English in
// the US). Fixtures call startServer/stopServer from their suite set-up and tear-down, and startProcess /
// endProcess first and last in each test's, with their own steps in between.
class CatalogueServerTest : public ::testing::Test {
protected:
    static void startServer(feedserver::FeedServerOptions options = {}) {
        std::string root = (std::filesystem::temp_directory_path() / "inkshelf-served-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(root.data()));
        s_root = root;
        options.root = s_root;
        s_server = new feedserver::FeedServer(options);
        ASSERT_TRUE(s_server->start(0));
    }
    static void stopServer() {
        delete s_server;
        s_server = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(s_root, ec);
    }

    void startProcess() {
        home = std::make_unique<TempHome>();
        ProcessState::reset();
        platform::MirrorSettings::setAllBaseUrls(server().baseUrl());
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        server().clearFaults();
        server().clearRequests();
    }
    // Lets requests the test held or broke finish normally.
    static void releaseServer() {
        server().clearFaults();
        server().releaseHeld();
    }
    void endProcess() {
        ProcessState::reset();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(s_root, ec))
            std::filesystem::remove_all(entry.path(), ec);
        home.reset();
    }

    // The application's process-wide state of configuration, index, feeds and library, as at launch.
    static void resetApplicationState() { ProcessState::resetApplication(); }

    static feedserver::FeedServer& server() { return *s_server; }
    static const feedserver::Catalogue& catalogue() { return server().catalogue(); }
    static nlohmann::json configDocument() { return nlohmann::json::parse(catalogue().configDocument()); }

    // Makes the document the shared configuration (read from the cache, as a later launch does) and
    // stores its website records.
    static void installConfiguration(const nlohmann::json& document) {
        auto path = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        ASSERT_TRUE(platform::writeFileAtomically(*path, platform::gzipCompress(document.dump())));
        AppDelegate::resetConfigurationState();
        auto configuration = AppDelegate::sharedAppEntranceJson();
        ASSERT_TRUE(configuration);
        StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(configuration->getWebsitesForFavoritTags());
    }

    // A file the server sends for the path instead of its own document, until the test ends.
    static void serveInstead(const std::string& path, const std::string& bytes) {
        const std::filesystem::path file = s_root / std::filesystem::path(path).relative_path();
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
    }
    static void removeServed(const std::string& path) {
        std::error_code ec;
        std::filesystem::remove(s_root / std::filesystem::path(path).relative_path(), ec);
    }

    std::unique_ptr<TempHome> home;

private:
    static inline feedserver::FeedServer* s_server = nullptr;
    static inline std::filesystem::path s_root;
};
