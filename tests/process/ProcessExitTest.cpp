// The inkshelf program's exit status and what it tells a person on the terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/FileSystem.h"
#include "support/RealProgram.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCannotDropPrivileges = RealProgram::kCannotDropPrivileges;

class ProcessExitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(RealProgram::binary())) << RealProgram::binary(); }
    TempHome folder; // for the program's output; never the program's home
};

TEST_F(ProcessExitTest, HelpPrintsTheUsageAndStartsNothing) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const fs::path home = folder.path() / "home";
        RealProgram p({flag, "--home", home.string()}, folder.path());
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.exitStatus(), std::optional<int>(0));
        EXPECT_NE(p.out().find("--display-port N"), std::string::npos) << p.out();
        EXPECT_NE(p.out().find("tablet-12.9  1024 × 1366 points"), std::string::npos) << p.out();
        EXPECT_EQ(p.err(), "");
        EXPECT_FALSE(fs::exists(home)) << "nothing started";
    }
}

TEST_F(ProcessExitTest, AMistakeOnTheCommandLineIsStatusTwoWithTheUsage) {
    const fs::path home = folder.path() / "home";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--hmoe", home.string()},
                                               {"--home"},
                                               {"--device", "watch", "--home", home.string()},
                                               {"--home", home.string(), "--device=tablet-11.0"}}) {
        SCOPED_TRACE(args.front());
        RealProgram p(args, folder.path());
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.exitStatus(), std::optional<int>(2));
        EXPECT_NE(p.err().find("inkshelf: "), std::string::npos) << p.err();
        EXPECT_NE(p.err().find("usage: inkshelf"), std::string::npos) << p.err();
        EXPECT_EQ(p.out().find("Display:"), std::string::npos);
        EXPECT_FALSE(fs::exists(home)) << "nothing started";
    }
}

// A test killed while the program runs (as ctest's limit kills it, with SIGKILL) takes the program with
// it: no program of an ended test goes on holding its home and ports.
TEST_F(ProcessExitTest, TheProgramEndsWithTheTestThatStartedIt) {
    const fs::path home = folder.path() / "home";
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(channel[0]);
        RealProgram p({"--home", home.string(), "--display-port", "0"}, folder.path());
        const pid_t program = p.pid();
        if (::write(channel[1], &program, sizeof program) != sizeof program) ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(channel[1]);
    pid_t program = 0;
    const bool told = ::read(channel[0], &program, sizeof program) == sizeof program;
    ::close(channel[0]);
    // Ended: no such process, or one that waits only to be reaped by whoever inherited it.
    const auto ended = [&] {
        std::ifstream file("/proc/" + std::to_string(program) + "/stat");
        std::string stat;
        if (!std::getline(file, stat)) return true;
        const auto close = stat.rfind(") ");
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    };
    const bool ranFirst = told && program > 0 && eventually([&] {
                              const auto out = platform::readFile(folder.path() / "stdout.txt");
                              return (out && out->find("Display:") != std::string::npos) || ended();
                          });
    // Looked at before the kill: the program is meant to go with the test at once.
    const bool runningBeforeTheKill = ranFirst && !ended();
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    ASSERT_TRUE(told && program > 0);
    EXPECT_TRUE(runningBeforeTheKill) << "the program was running when the test ended\n"
                                      << platform::readFile(folder.path() / "stderr.txt").value_or("");
    EXPECT_TRUE(eventually(ended, 60)) << "the program outlived the test that started it";
    if (!ended()) ::kill(program, SIGKILL);
}

// The terminal shows the start lines and the link with its line above it; the system's own lines (each
// screen shown, ...) go to the log file in the home, and to the terminal as well only with --verbose.
TEST_F(ProcessExitTest, TheTerminalShowsTheLinkAndTheLogGoesToItsFile) {
    feedserver::FeedServer server;
    ASSERT_TRUE(server.start(0));
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        const fs::path home = folder.path() / (verbose ? "verbose-home" : "home");
        std::vector<std::string> args{"--home", home.string(), "--config-base", server.baseUrl()};
        if (verbose) args.push_back("--verbose");
        // Backup and restore are off without a usable cloud folder, and the start lines say why.
        const fs::path missingCloud = folder.path() / "unmounted-cloud";
        std::vector<std::string> environment;
        if (verbose) environment.push_back("INKSHELF_CLOUD_DIR=" + missingCloud.string());
        const std::string cloudLine =
            verbose ? "inkshelf: the cloud folder " + missingCloud.string() + " does not exist"
                    : "inkshelf: no cloud folder is set: backup and restore need INKSHELF_CLOUD_DIR";
        RealProgram p(args, folder.path(), RealProgram::Account::Same, environment);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(eventually([&] {
            return p.out().find("Display:") != std::string::npos || p.exitStatus(0).has_value();
        })) << p.err();
        const fs::path logFile = home / "Library" / "Logs" / "inkshelf.log";
        // The first screen is logged once the window is up.
        ASSERT_TRUE(eventually([&] {
            auto text = platform::readFile(logFile);
            return text && text->find("screen: ") != std::string::npos;
        }));
        const auto status = p.terminate();
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0) << p.err();
        const std::string out = p.out();
        EXPECT_NE(out.find("inkshelf: log in " + logFile.string()), std::string::npos) << out;
        EXPECT_NE(out.find(cloudLine), std::string::npos) << out;
        EXPECT_NE(out.find("Open this link in a browser on this machine:\nDisplay: http://127.0.0.1:"),
                  std::string::npos)
            << out;
        EXPECT_EQ(p.err().find("screen: ") != std::string::npos, verbose) << p.err();
        EXPECT_EQ(out.find("screen: "), std::string::npos) << out;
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

    RealProgram p({"--home", home.string(), "--config-base", server.baseUrl()}, folder.path(),
                  RealProgram::Account::Unprivileged);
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

    RealProgram p({"--home", home.string(), "--config-base", server.baseUrl()}, folder.path(),
                  RealProgram::Account::Unprivileged);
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
