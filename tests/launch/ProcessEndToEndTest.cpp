// Runs the inkshelf program itself against the loopback feed server.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "Classes/App/AppDelegate.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Sandbox.h"
#include "support/RealProgram.h"
#include "support/SavedLibrary.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own in the home for a run's stdout and stderr.
fs::path output(const TempHome& home, const char* run) {
    const fs::path folder = home.path() / run;
    fs::create_directories(folder);
    return folder;
}

// Returns 0 instead of throwing whenever the database can't be read yet: the file is missing, the
// mangas table doesn't exist, or the open or the query fails while the child is still writing.
// Polling can therefore simply retry.
int64_t indexedComics(const fs::path& database) {
    try {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        if (!db.tableExists("mangas")) return 0;
        return db.execAndGet("select count(*) from mangas").getInt64();
    } catch (const std::exception&) {
        return 0; // not there yet, or still being written
    }
}

// The error_code form makes a missing folder yield no entries instead of an exception. The first
// .db file holding at least one comic is returned.
std::optional<fs::path> builtIndex(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".db" && indexedComics(entry.path()) > 0) return entry.path();
    return std::nullopt;
}

TEST(ProcessEndToEnd, FirstStartBuildsTheIndexAndQuitWritesTheArchivesThenTheNextStartIsALaterLaunch) {
    feedserver::FeedServer server;
    ASSERT_TRUE(server.start(0));
    TempHome home; // this process reads the child's files through the same layout
    const fs::path indexFolder = ComicFileManager::getIndexStoreSavedDirectory();
    const fs::path preferencesFile =
        platform::Sandbox::preferences() / (std::string(platform::Preferences::kBundleIdentifier) + ".plist");
    ASSERT_TRUE(fs::exists(RealProgram::binary())) << RealProgram::binary();

    {
        // Each run is the real program, pointed at the temporary home and at the loopback server
        // for its configuration.
        RealProgram first({"--home", home.path().string(), "--config-base", server.baseUrl()},
                          output(home, "first"));
        ASSERT_TRUE(first.started());
        std::optional<fs::path> index;
        // Polling also stops when the child exits, so a crash fails at the next assert with its
        // stderr instead of waiting for an index that cannot appear.
        ASSERT_TRUE(eventually([&] {
            index = builtIndex(indexFolder);
            return index.has_value() || !first.running();
        })) << first.err();
        ASSERT_TRUE(index) << "no index database was built\n" << first.err();
        EXPECT_FALSE(server.requestsMatching("/site/*/index.gz").empty());
        ASSERT_TRUE(eventually([&] { return !server.requestsMatching("/site/*/tags.gz").empty(); }));
        const auto tags = server.requestsMatching("/site/*/tags.gz").front();
        // The cached copy is looked up by the full address the child fetched, which is the
        // server's base plus the requested path.
        ASSERT_TRUE(eventually([&] {
            auto cached = ComicFileManager::getjsonSavedPath(server.baseUrl() + tags.path);
            return cached && fs::exists(*cached);
        })) << "the tag list was not cached";
        EXPECT_TRUE(fs::exists(preferencesFile)) << "the first-launch defaults are written at once";

        // A clean quit must exit with status 0. The archives and preferences are checked only
        // after the child has gone.
        EXPECT_EQ(first.terminate(), std::optional<int>(0)) << first.err();
    }

    expectLibraryArchivesReadBack();
    platform::Preferences written(preferencesFile);
    EXPECT_TRUE(written.boolForKey(AppDelegate::kAppIsNotFirstLaunchKey));
    EXPECT_TRUE(written.objectForKey("websiteInUseDic")) << "the first configuration chose a website";
    EXPECT_EQ(written.integerForKey(AppDelegate::kStartUpCrashTimesKey), 0) << "a quit is no start-up crash";

    // Old requests are dropped, so the second run's checks see only its own traffic: an update
    // fetch and no full index download.
    server.clearRequests();
    {
        RealProgram second({"--home", home.path().string(), "--config-base", server.baseUrl()},
                           output(home, "second"));
        ASSERT_TRUE(second.started());
        // A later launch brings the built index up to date from the update feed instead of building it.
        ASSERT_TRUE(eventually(
            [&] { return !server.requestsMatching("/site/*/update/*").empty() || !second.running(); }));
        EXPECT_FALSE(server.requestsMatching("/site/*/update/*").empty()) << second.err();
        EXPECT_TRUE(server.requestsMatching("/site/*/index.gz").empty());
        EXPECT_EQ(second.terminate(), std::optional<int>(0)) << second.err();
    }
}

} // namespace
