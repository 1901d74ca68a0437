// The test runner (support/TestProcesses) on a program whose tests crash, hang, leak, end their process
// and leave state behind: every test is named with its own result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Finished {
    int status = -1;
    std::string output;
};

// Runs the faults program with `environment` added, its stdout and stderr together.
Finished runFaults(const std::vector<std::string>& environment, const std::vector<std::string>& args = {}) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_runner_faults";
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("runner-faults-" + std::to_string(getpid()) + ".txt");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("INKSHELF_TEST_", 0) != 0) env.emplace_back(*e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argp;
    for (std::string& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    Finished finished;
    waitpid(child, &finished.status, 0);
    std::ifstream file(out);
    std::ostringstream text;
    text << file.rdbuf();
    finished.output = text.str();
    std::filesystem::remove(out);
    return finished;
}

bool hasLine(const std::string& output, const std::string& start) {
    return output.rfind(start, 0) == 0 || output.find("\n" + start) != std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksFound = true;
#else
constexpr bool kLeaksFound = false;
#endif

TEST(TestProcesses, EveryTestOfAPartThatEndsItsProcessIsNamedWithItsOwnResult) {
    const Finished run = runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", "INKSHELF_TEST_LIMIT=10"});
    const std::string& out = run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << out;
    EXPECT_TRUE(hasLine(out, "[==========] The part's process ended by signal 6 (Aborted) while running "
                             "Faults.Crashes, 5 of its 8 tests without a result"))
        << out;
    EXPECT_TRUE(hasLine(out, kLeaksFound
                                 ? "[==========] Part 1 of 1: 8 tests, 3 passed, 0 skipped, 5 failed"
                                 : "[==========] Part 1 of 1: 8 tests, 4 passed, 0 skipped, 4 failed"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.FailsAfterStateLeft: passes alone and fails after "
                             "Faults.LeavesStateBehind, which leaves state behind"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Crashes: the part's process ended by signal 6 (Aborted) "
                             "while it ran; alone, its process ended by signal 6 (Aborted) while it ran\n"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Hangs: still running after 10 s, ended\n")) << out;
    EXPECT_TRUE(
        hasLine(out, "[  FAILED  ] Faults.EndsItsProcess: its process exited with status 0 while it ran"))
        << out;
    EXPECT_EQ(hasLine(out, "[  FAILED  ] Faults.Leaks: passed, then its process "), kLeaksFound) << out;
    // The tests after the crash ran, each in a process of its own.
    EXPECT_TRUE(hasLine(out, "[       OK ] Faults.PassesLast")) << out;
}

TEST(TestProcesses, ALeakFoundAtThePartsExitIsTracedToItsTest) {
    const Finished run = runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1"},
                                   {"--gtest_filter=Faults.Passes:Faults.Leaks:Faults.PassesLast"});
    const std::string& out = run.output;
    if (!kLeaksFound) {
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << out;
        EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 3 passed, 0 skipped, 0 failed")) << out;
        return;
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << out;
    EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 2 passed, 0 skipped, 1 failed")) << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Leaks: passed, then its process ")) << out;
}

TEST(TestProcesses, APartListsItsOwnTests) {
    const Finished run = runFaults({"INKSHELF_TEST_PART=2/3"}, {"--gtest_list_tests"});
    EXPECT_EQ(run.output, "Faults.LeavesStateBehind\nFaults.Hangs\nFaults.PassesLast\n");
}

} // namespace
