// The inkshelf program's exit status and what it tells a person on the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/FileSystem.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kCannotDropPrivileges = 126;
constexpr uid_t kNobody = 65534;

fs::path inkshelfBinary() {
#ifdef INKSHELF_BINARY
    return INKSHELF_BINARY;
#else
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "inkshelf";
#endif
}

bool eventually(const std::function<bool()>& condition, double limitSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program with its stdout and stderr in files. As root, `asNobody` runs it as the unprivileged
// account, since root writes wherever it likes.
class Program final {
public:
    Program(std::vector<std::string> args, const fs::path& folder, bool asNobody = false)
        : m_out(folder / "stdout.txt"), m_err(folder / "stderr.txt") {
        const std::string binary = inkshelfBinary().string();
        args.insert(args.begin(), binary);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("INKSHELF_", 0) == 0 || entry.rfind("LANG", 0) == 0 || entry.rfind("LC_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("LANG=en_US.UTF-8");
        env.push_back("INKSHELF_NETWORK=wifi");
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool drop = asNobody && ::geteuid() == 0;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here on.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(kCannotDropPrivileges);
            ::execve(binary.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~Program() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0; }
    // The exit status once it has ended by itself; -1 for a signal.
    std::optional<int> exitStatus(double limitSeconds = 120) {
        eventually(
            [&] {
                int status = 0;
                if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
                return m_status.has_value();
            },
            limitSeconds);
        if (!m_status) return std::nullopt;
        return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
    }
    std::optional<int> terminate() {
        ::kill(m_pid, SIGTERM);
        return exitStatus(60);
    }
    std::string out() const { return platform::readFile(m_out).value_or(""); }
    std::string err() const { return platform::readFile(m_err).value_or(""); }

private:
    fs::path m_out, m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

class ProcessExitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(inkshelfBinary())) << inkshelfBinary(); }
    TempHome folder; // for the program's output; never the program's home
};

TEST_F(ProcessExitTest, HelpPrintsTheUsageAndStartsNothing) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const fs::path home = folder.path() / "home";
        Program p({flag, "--home", home.string()}, folder.path());
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.exitStatus(), std::optional<int>(0));
        EXPECT_NE(p.out().find("--display-port N"), std::string::npos) << p.out();
        EXPECT_EQ(p.err(), "");
        EXPECT_FALSE(fs::exists(home)) << "nothing started";
    }
}

TEST_F(ProcessExitTest, AMistakeOnTheCommandLineIsStatusTwoWithTheUsage) {
    const fs::path home = folder.path() / "home";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--hmoe", home.string()}, {"--home"}, {"--device", "watch", "--home", home.string()}}) {
        SCOPED_TRACE(args.front());
        Program p(args, folder.path());
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.exitStatus(), std::optional<int>(2));
        EXPECT_NE(p.err().find("inkshelf: "), std::string::npos) << p.err();
        EXPECT_NE(p.err().find("usage: inkshelf"), std::string::npos) << p.err();
        EXPECT_EQ(p.out().find("Display:"), std::string::npos);
        EXPECT_FALSE(fs::exists(home)) << "nothing started";
    }
}

// A home whose Documents folder nobody may write into: the archives cannot be saved when the program
// ends, and the person who ran it learns which file and the system's reason from the terminal and the
// status.
TEST_F(ProcessExitTest, ASaveThatFailsAtTheEndIsReportedWithItsFileAndReasonAndAFailedStatus) {
    feedserver::FeedServer server;
    ASSERT_TRUE(server.start(0));
    const fs::path home = folder.path() / "home";
    const fs::path documents = home / "Documents";
    ASSERT_TRUE(platform::createDirectories(home / "Library"));
    ASSERT_TRUE(platform::createDirectory(documents));
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(home.c_str(), 0777);
    ::chmod((home / "Library").c_str(), 0777);
    ::chmod(documents.c_str(), 0555);

    Program p({"--home", home.string(), "--config-base", server.baseUrl()}, folder.path(), true);
    ASSERT_TRUE(p.started());
    // Running once the display's link is out: the launch has run and the window is up.
    ASSERT_TRUE(eventually([&] {
        return p.out().find("Display:") != std::string::npos || p.exitStatus(0).has_value();
    })) << p.err();
    if (p.exitStatus(0) == std::optional<int>(kCannotDropPrivileges))
        GTEST_SKIP() << "running as root without the right to drop to an unprivileged account";
    ASSERT_NE(p.out().find("Display:"), std::string::npos) << p.err();

    const auto status = p.terminate();
    const std::string err = p.err();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0) << err;
    for (const char* file :
         {ComicBooksManager::kFileName, ComicHistroyManager::kFileName, ComicDownloadedManager::kFileName}) {
        EXPECT_NE(err.find("inkshelf: could not save " + (documents / file).string()), std::string::npos)
            << file << "\n"
            << err;
    }
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
}

// An empty home nobody may write into: the program cannot keep anything and ends at once, naming the
// real cause rather than the missing folder it leads to.
TEST_F(ProcessExitTest, AnUnwritableEmptyHomeEndsTheProgramNamingTheRealCause) {
    feedserver::FeedServer server;
    ASSERT_TRUE(server.start(0));
    const fs::path home = folder.path() / "readonly-home";
    ASSERT_TRUE(platform::createDirectory(home));
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(home.c_str(), 0555);

    Program p({"--home", home.string(), "--config-base", server.baseUrl()}, folder.path(), true);
    ASSERT_TRUE(p.started());
    const auto status = p.exitStatus();
    if (status == std::optional<int>(kCannotDropPrivileges))
        GTEST_SKIP() << "running as root without the right to drop to an unprivileged account";
    const std::string err = p.err();
    ::chmod(home.c_str(), 0755);
    ASSERT_TRUE(status) << err;
    EXPECT_NE(*status, 0) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_EQ(err.find("No such file or directory"), std::string::npos) << "the real cause, not its echo\n"
                                                                        << err;
}

} // namespace
