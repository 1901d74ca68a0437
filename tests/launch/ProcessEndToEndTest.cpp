// Runs the inkshelf program itself against the loopback feed server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "Classes/App/AppDelegate.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Sandbox.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path inkshelfBinary() {
#ifdef INKSHELF_BINARY
    return INKSHELF_BINARY;
#else
    // The build puts the program at the top of the build folder, above tests/.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "inkshelf";
#endif
}

// Waits for the condition, checking often; a generous limit keeps a broken run from hanging the suite.
bool eventually(const std::function<bool()>& condition, double limitSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class InkshelfProcess final {
public:
    InkshelfProcess(const fs::path& home, const std::string& configBase, const fs::path& log) {
        const std::string binary = inkshelfBinary().string();
        std::vector<std::string> args = {binary, "--home", home.string(), "--config-base", configBase};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* drop : {"INKSHELF_", "LANG=", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="})
                if (entry.rfind(drop, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        // An English user on a network that counts as Wi-Fi, whatever the machine running the test.
        env.push_back("LANG=en_US.UTF-8");
        env.push_back("INKSHELF_NETWORK=wifi");

        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The child starts with the stop signals deliverable whatever this process blocks.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        m_started = posix_spawn(&m_pid, binary.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~InkshelfProcess() {
        if (m_started && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_started; }
    bool running() {
        if (!m_started || m_exited) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = status;
        }
        return !m_exited;
    }
    // SIGTERM, then the exit status once it has ended.
    std::optional<int> terminate() {
        kill(m_pid, SIGTERM);
        if (!eventually([this] { return !running(); }, 60)) return std::nullopt;
        if (!WIFEXITED(m_status)) return -1;
        return WEXITSTATUS(m_status);
    }

private:
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_exited = false;
    int m_status = 0;
};

int64_t indexedComics(const fs::path& database) {
    try {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        if (!db.tableExists("mangas")) return 0;
        return db.execAndGet("select count(*) from mangas").getInt64();
    } catch (const std::exception&) {
        return 0; // not there yet, or still being written
    }
}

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
    const fs::path log = home.path() / "inkshelf.log";
    const fs::path indexFolder = ComicFileManager::getIndexStoreSavedDirectory();
    const fs::path preferencesFile =
        platform::Sandbox::preferences() / (std::string(platform::Preferences::kBundleIdentifier) + ".plist");
    ASSERT_TRUE(fs::exists(inkshelfBinary())) << inkshelfBinary();

    {
        InkshelfProcess first(home.path(), server.baseUrl(), log);
        ASSERT_TRUE(first.started());
        std::optional<fs::path> index;
        ASSERT_TRUE(eventually([&] {
            index = builtIndex(indexFolder);
            return index.has_value() || !first.running();
        })) << platform::readFile(log).value_or("");
        ASSERT_TRUE(index) << "no index database was built\n" << platform::readFile(log).value_or("");
        EXPECT_FALSE(server.requestsMatching("/site/*/index.gz").empty());
        ASSERT_TRUE(eventually([&] { return !server.requestsMatching("/site/*/tags.gz").empty(); }));
        const auto tags = server.requestsMatching("/site/*/tags.gz").front();
        ASSERT_TRUE(eventually([&] {
            auto cached = ComicFileManager::getjsonSavedPath(server.baseUrl() + tags.path);
            return cached && fs::exists(*cached);
        })) << "the tag list was not cached";
        EXPECT_TRUE(fs::exists(preferencesFile)) << "the first-launch defaults are written at once";

        EXPECT_EQ(first.terminate(), std::optional<int>(0)) << platform::readFile(log).value_or("");
    }

    const fs::path documents = platform::Sandbox::documents();
    for (const char* file :
         {ComicBooksManager::kFileName, ComicHistroyManager::kFileName, ComicDownloadedManager::kFileName}) {
        SCOPED_TRACE(file);
        auto bytes = platform::readFile(documents / file);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(*bytes));
    }
    ComicBooksManager::resetSharedForTesting();
    platform::Preferences written(preferencesFile);
    EXPECT_TRUE(written.boolForKey(AppDelegate::kAppIsNotFirstLaunchKey));
    EXPECT_TRUE(written.objectForKey("websiteInUseDic")) << "the first configuration chose a website";
    EXPECT_EQ(written.integerForKey(AppDelegate::kStartUpCrashTimesKey), 0) << "a quit is no start-up crash";

    server.clearRequests();
    {
        InkshelfProcess second(home.path(), server.baseUrl(), log);
        ASSERT_TRUE(second.started());
        // A later launch brings the built index up to date from the update feed instead of building it.
        ASSERT_TRUE(eventually(
            [&] { return !server.requestsMatching("/site/*/update/*").empty() || !second.running(); }));
        EXPECT_FALSE(server.requestsMatching("/site/*/update/*").empty())
            << platform::readFile(log).value_or("");
        EXPECT_TRUE(server.requestsMatching("/site/*/index.gz").empty());
        EXPECT_EQ(second.terminate(), std::optional<int>(0)) << platform::readFile(log).value_or("");
    }
}

} // namespace
