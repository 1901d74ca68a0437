// The test runner (support/TestProcesses) on a program whose tests crash, hang, leak, end their process,
// keep it from ending and leave state behind: every test is named with its own result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runner/RunnerPrograms.h"

namespace {

using namespace runner;

// The limit of a test, and of a process's end after its last test's result, where a test shows either:
// far above what these tests' processes take to end, even under the sanitizers on a loaded machine.
constexpr const char* kLimit = "INKSHELF_TEST_LIMIT=3";

// The lines of `lines` that `out` lacks.
std::string missingLines(const std::string& out, const std::vector<std::string>& lines) {
    std::string missing;
    for (const std::string& line : lines) {
        if (!hasLine(out, line)) missing += line;
    }
    return missing;
}

// scripts/test's count of a failed part that printed `out`: it names `failed` and counts `counted` cases
// ("2 passed, 0 skipped, 1 failed").
void expectCountOfFailedPart(const std::string& out, const std::string& failed, const std::string& counted) {
    CountedBuild build;
    build.replay("tests_faults_1of1", out, CountedBuild::Ending::failed);
    const std::string count = build.count();
    EXPECT_TRUE(hasLine(count, "scripts/test: failed: tests_faults_1of1: " + failed + "\n")) << count;
    EXPECT_TRUE(hasLine(count, "scripts/test: test cases: " + counted +
                                   "; browser steps: 0 passed, 0 failed; ctest's parts: 0 passed, 0 skipped, "
                                   "1 failed\n"))
        << count;
}

TEST(TestProcesses, EveryTestOfAPartThatEndsItsProcessIsNamedWithItsOwnResult) {
    const Finished run =
        runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", kLimit}, {"--gtest_filter=Faults.*"});
    const std::string& out = run.output;
    EXPECT_TRUE(exitedWith(run, 1)) << out;
    EXPECT_TRUE(hasLine(out, "[==========] The part's process ended by signal 6 (Aborted) while running "
                             "Faults.Crashes, 7 of its 10 tests without a result"))
        << out;
    EXPECT_TRUE(hasLine(out, kLeaksFound
                                 ? "[==========] Part 1 of 1: 10 tests, 3 passed, 0 skipped, 7 failed"
                                 : "[==========] Part 1 of 1: 10 tests, 4 passed, 0 skipped, 6 failed"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.FailsAfterStateLeft: passes alone and fails after "
                             "Faults.LeavesStateBehind, which leaves state behind"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Crashes: the part's process ended by signal 6 (Aborted) "
                             "while it ran; alone, its process ended by signal 6 (Aborted) while it ran\n"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Hangs: still running after 3 s, ended\n")) << out;
    EXPECT_TRUE(
        hasLine(out, "[  FAILED  ] Faults.EndsItsProcess: its process exited with status 0 while it ran"))
        << out;
    EXPECT_TRUE(hasLine(out,
                        "[  FAILED  ] Faults.NeverEnds: passed, then its process did not end within 3 s, "
                        "killed\n"))
        << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.AbortsAtExit: passed, then its process ended by signal 6 "
                             "(Aborted)"))
        << out;
    EXPECT_EQ(hasLine(out, "[  FAILED  ] Faults.Leaks: passed, then its process "), kLeaksFound) << out;
    // The tests after the crash ran, each in a process of its own.
    EXPECT_TRUE(hasLine(out, "[       OK ] Faults.PassesLast")) << out;
}

// A test that leaves its process unable to end (an exit handler that never returns) passes, as every
// test of its part does: the part is stopped at its limit all the same, fails, and names the test.
TEST(TestProcesses, APartWhoseProcessDoesNotEndAfterItsLastTestIsStoppedAtItsLimitAndTheTestNamed) {
    const Finished run = runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", kLimit},
                                   {"--gtest_filter=Faults.Passes:Faults.NeverEnds:Faults.PassesLast"});
    const std::string& out = run.output;
    EXPECT_TRUE(exitedWith(run, 1)) << out;
    EXPECT_TRUE(hasLine(out,
                        "[==========] Every test had its result and the part's process did not end within "
                        "3 s of the last one, Faults.PassesLast, killed: each test runs again in a "
                        "process of its own\n"))
        << out;
    EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 2 passed, 0 skipped, 1 failed\n")) << out;
    EXPECT_TRUE(hasLine(out,
                        "[  FAILED  ] Faults.NeverEnds: passed, then its process did not end within 3 s, "
                        "killed\n"))
        << out;

    // scripts/test's count names it too.
    expectCountOfFailedPart(out, "Faults.NeverEnds", "2 passed, 0 skipped, 1 failed");
}

// A suite's set-up or tear-down that never returns runs outside every test: it has a test's limit all the
// same, is named, fails the part, and keeps the tests of its suite from running again (each would wait as
// long); the tests of other suites still get their own results.
TEST(TestProcesses, ASuitesSetUpOrTearDownThatNeverReturnsIsStoppedAtTheLimitAndNamed) {
    struct Case {
        const char* filter;
        bool eachAlone; // INKSHELF_TEST_FORK=1
        std::vector<std::string> lines;
        const char* failed; // scripts/test-count's names
        const char* counted;
    };
    const Case cases[] = {
        {"Faults.Passes:FaultsSetUpHangs.*:FaultsLastSuite.Passes",
         false,
         {"[  FAILED  ] still running past its limit, aborted: FaultsSetUpHangs.SetUpTestSuite\n",
          "[==========] The part's process ended by signal 6 (Aborted) while running "
          "FaultsSetUpHangs.SetUpTestSuite, 2 of its 3 tests without a result: each test runs again in a "
          "process of its own\n",
          "[       OK ] FaultsLastSuite.Passes",
          "[==========] Part 1 of 1: 3 tests, 2 passed, 0 skipped, 1 failed\n",
          "[  FAILED  ] FaultsSetUpHangs.Passes: not run: FaultsSetUpHangs.SetUpTestSuite still running "
          "after 3 s\n",
          "[  FAILED  ] FaultsSetUpHangs.SetUpTestSuite: still running after 3 s with its part, ended\n"},
         "FaultsSetUpHangs.Passes, FaultsSetUpHangs.SetUpTestSuite",
         "2 passed, 0 skipped, 1 failed"},
        {"Faults.Passes:FaultsTearDownHangs.*:FaultsLastSuite.Passes",
         false,
         {"[  FAILED  ] still running past its limit, aborted: FaultsTearDownHangs.TearDownTestSuite\n",
          "[==========] The part's process ended by signal 6 (Aborted) while running "
          "FaultsTearDownHangs.TearDownTestSuite, 1 of its 3 tests without a result: each test runs again in "
          "a process of its own\n",
          "[       OK ] FaultsLastSuite.Passes",
          "[==========] Part 1 of 1: 3 tests, 3 passed, 0 skipped, 0 failed\n",
          "[  FAILED  ] FaultsTearDownHangs.TearDownTestSuite: still running after 3 s with its part, "
          "ended\n"},
         "FaultsTearDownHangs.TearDownTestSuite",
         "3 passed, 0 skipped, 0 failed"},
        {"FaultsTearDownHangs.*:FaultsSetUpHangs.*:FaultsLastSuite.Passes",
         true,
         {"[==========] Part 1 of 1: 3 tests, 2 passed, 0 skipped, 1 failed\n",
          "[  FAILED  ] FaultsSetUpHangs.Passes: not run: FaultsSetUpHangs.SetUpTestSuite still running "
          "after 3 s\n",
          "[  FAILED  ] FaultsTearDownHangs.TearDownTestSuite: still running after 3 s with "
          "FaultsTearDownHangs.Passes alone, ended\n",
          "[  FAILED  ] FaultsSetUpHangs.SetUpTestSuite: still running after 3 s with "
          "FaultsSetUpHangs.Passes "
          "alone, ended\n"},
         "FaultsSetUpHangs.Passes, FaultsTearDownHangs.TearDownTestSuite, FaultsSetUpHangs.SetUpTestSuite",
         "2 passed, 0 skipped, 1 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<std::string> environment{"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", kLimit};
        if (c.eachAlone) environment.emplace_back("INKSHELF_TEST_FORK=1");
        const Finished run = runFaults(environment, {std::string("--gtest_filter=") + c.filter});
        const std::string& out = run.output;
        EXPECT_TRUE(exitedWith(run, 1)) << out;
        EXPECT_EQ(missingLines(out, c.lines), "") << out;
        expectCountOfFailedPart(out, c.failed, c.counted);
    }
}

TEST(TestProcesses, ALeakFoundAtThePartsExitIsTracedToItsTest) {
    const Finished run = runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1"},
                                   {"--gtest_filter=Faults.Passes:Faults.Leaks:Faults.PassesLast"});
    const std::string& out = run.output;
    if (!kLeaksFound) {
        EXPECT_TRUE(exitedWith(run, 0)) << out;
        EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 3 passed, 0 skipped, 0 failed")) << out;
        return;
    }
    EXPECT_TRUE(exitedWith(run, 1)) << out;
    EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 2 passed, 0 skipped, 1 failed")) << out;
    EXPECT_TRUE(hasLine(out, "[  FAILED  ] Faults.Leaks: passed, then its process ")) << out;
}

TEST(TestProcesses, APartListsItsOwnTests) {
    const Finished run = runFaults({"INKSHELF_TEST_PART=2/3"}, {"--gtest_list_tests"});
    EXPECT_EQ(run.output,
              "Faults.LeavesStateBehind\nFaults.Hangs\nFaults.NeverEnds\nFaultsTearDownHangs.Passes\n"
              "FaultsAlarmTaken.BlocksItAndHangs\nFaultsTemporary.LeavesAHomeAndHangs\n");
}

// A test that blocks or cancels the alarm that keeps its limit (as a library's own timeout does) is stopped
// all the same, a grace after its limit, by the process that started its process, and named as one past its
// limit is. Its process is killed, never left to end by itself: a limit of one second is enough.
TEST(TestProcesses, ATestThatTakesTheAlarmOfItsLimitIsStoppedAndNamedAllTheSame) {
    struct Case {
        const char* test;
        bool eachAlone; // INKSHELF_TEST_FORK=1
        const char* why;
    };
    for (const Case& c :
         {Case{"FaultsAlarmTaken.BlocksItAndHangs", false,
               "still running after 1 s with its part, not run again"},
          Case{"FaultsAlarmTaken.CancelsItAndHangs", true, "still running after 1 s, ended"}}) {
        SCOPED_TRACE(c.test);
        std::vector<std::string> environment{"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1",
                                             "INKSHELF_TEST_LIMIT=1"};
        if (c.eachAlone) environment.emplace_back("INKSHELF_TEST_FORK=1");
        const Finished run = runFaults(environment, {std::string("--gtest_filter=") + c.test});
        const std::string& out = run.output;
        EXPECT_TRUE(exitedWith(run, 1)) << out;
        const std::string test = c.test;
        const std::string killed =
            "[  FAILED  ] still running past its limit, its alarm blocked or cancelled, killed: " + test +
            "\n";
        EXPECT_EQ(missingLines(out, {killed, "[  ENDED   ] its process ended by signal 9 (Killed)\n",
                                     "[==========] Part 1 of 1: 1 tests, 0 passed, 0 skipped, 1 failed\n",
                                     "[  FAILED  ] " + test + ": " + c.why + "\n"}),
                  "")
            << out;
        expectCountOfFailedPart(out, test, "0 passed, 0 skipped, 1 failed");
    }
}

// What every test's process meets (the global environment's set-up or tear-down, a static destructor or an
// exit handler) that never returns is stopped at the limit, at most twice (the part's process, and one
// that runs no test to tell a test's exit handler from the program's own; three times where only a process
// that ran a test hangs, which takes two tests alone to tell), named, and fails the part; no test runs
// again to meet it, and none whose process did not end counts as passed.
TEST(TestProcesses, WhatEveryTestsProcessMeetsIsStoppedWithinTwoLimitsAndNamed) {
    struct Case {
        const char* fault; // INKSHELF_FAULTS_GLOBAL
        bool eachAlone;    // INKSHELF_TEST_FORK=1
        std::vector<std::string> lines;
        int limitsWaited;   // processes stopped at the limit
        const char* failed; // scripts/test-count's names
    };
    const std::string notRunAfterSetUp = "not run: Environment.SetUp still running after 3 s\n";
    const Case cases[] = {
        {"environment-set-up-hangs",
         false,
         {"[  FAILED  ] still running past its limit, aborted: Environment.SetUp\n",
          "[  FAILED  ] Faults.Passes: " + notRunAfterSetUp,
          "[  FAILED  ] FaultsLastSuite.Passes: " + notRunAfterSetUp,
          "[  FAILED  ] Environment.SetUp: still running after 3 s with its part, ended\n"},
         1,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Environment.SetUp"},
        {"environment-set-up-hangs",
         true,
         {"[  FAILED  ] Faults.Passes: " + notRunAfterSetUp,
          "[  FAILED  ] FaultsLastSuite.Passes: " + notRunAfterSetUp,
          "[  FAILED  ] Environment.SetUp: still running after 3 s with Faults.Passes alone, ended\n"},
         1,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Environment.SetUp"},
        {"environment-set-up-aborts",
         false,
         {"[  FAILED  ] Faults.Passes: not run: its process ended by signal 6 (Aborted) in "
          "Environment.SetUp\n",
          "[  FAILED  ] Environment.SetUp: its process ended by signal 6 (Aborted) while it ran, with its "
          "part\n"},
         0,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Environment.SetUp"},
        {"environment-set-up-fails",
         false,
         {"[  FAILED  ] Faults.Passes: not run: Environment.SetUp failed\n",
          "[  FAILED  ] Environment.SetUp: failed with its part (what it reported is above)\n"},
         0,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Environment.SetUp"},
        {"environment-tear-down-hangs",
         false,
         {"[  FAILED  ] Faults.Passes: passed, then Environment.TearDown still running after 3 s\n",
          "[  FAILED  ] Environment.TearDown: still running after 3 s with its part, ended\n"},
         1,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Environment.TearDown"},
        {"exit-hangs",
         false,
         {"[==========] Every test had its result and the part's process did not end within 3 s of the last "
          "one, FaultsLastSuite.Passes, killed: no test runs again, as each would meet it\n",
          "[  FAILED  ] Faults.Passes: passed, then Process.Exit still running after 3 s\n",
          "[  FAILED  ] Process.Exit: its process did not end within 3 s with its part, nor did one that ran "
          "no test (an exit handler or a static destructor that never returns), killed\n"},
         2,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Process.Exit"},
        {"exit-hangs",
         true,
         {"[  FAILED  ] Faults.Passes: passed, then Process.Exit still running after 3 s\n",
          "[  FAILED  ] Faults.PassesLast: not run: Process.Exit still running after 3 s\n",
          "[  FAILED  ] Process.Exit: its process did not end within 3 s with Faults.Passes alone, nor did "
          "one "
          "that ran no test (an exit handler or a static destructor that never returns), killed\n"},
         2,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Process.Exit"},
        // Only a process that ran a test hangs as it exits: two tests alone tell it is not theirs alone.
        {"exit-hangs-after-tests",
         false,
         {"[  FAILED  ] Faults.Passes: passed, then its process did not end within 3 s, killed\n",
          "[  FAILED  ] Faults.PassesLast: passed, then its process did not end within 3 s, killed\n",
          "[  FAILED  ] FaultsLastSuite.Passes: passed, then Process.Exit still running after 3 s\n",
          "[  FAILED  ] Process.Exit: the processes of two tests alone did not end within 3 s, the second "
          "with "
          "Faults.PassesLast alone: the tests after it are not run again\n"},
         3,
         "Faults.Passes, Faults.PassesLast, FaultsLastSuite.Passes, Process.Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.eachAlone ? ", each test alone" : ""));
        std::vector<std::string> environment{"INKSHELF_FAULTS=1",
                                             std::string("INKSHELF_FAULTS_GLOBAL=") + c.fault,
                                             "INKSHELF_TEST_PART=1/1", kLimit};
        if (c.eachAlone) environment.emplace_back("INKSHELF_TEST_FORK=1");
        const Finished run =
            runFaults(environment, {"--gtest_filter=Faults.Passes:Faults.PassesLast:FaultsLastSuite.Passes"});
        const std::string& out = run.output;
        EXPECT_TRUE(exitedWith(run, 1)) << out;
        EXPECT_TRUE(hasLine(out, "[==========] Part 1 of 1: 3 tests, 0 passed, 0 skipped, 3 failed\n"))
            << out;
        EXPECT_EQ(missingLines(out, c.lines), "") << out;
        // Each wait for the limit ends with a process aborted or killed there.
        int waited = 0;
        for (const char* stopped : {"[  FAILED  ] still running past its limit, aborted: ",
                                    "[  ENDED   ] its process did not end within "}) {
            for (size_t at = out.find(stopped); at != std::string::npos; at = out.find(stopped, at + 1))
                ++waited;
        }
        EXPECT_EQ(waited, c.limitsWaited) << out;
        expectCountOfFailedPart(out, c.failed, "0 passed, 0 skipped, 3 failed");
    }
}

// INKSHELF_TEST_FORK turns each test's own process on as INKSHELF_FORMAT_CHECK turns its step off: empty
// and 0 mean off.
TEST(TestProcesses, EachTestAloneOnlyWithAForkSettingThatIsNeitherEmptyNorZero) {
    for (const auto& [value, alone] :
         {std::pair{"1", true}, std::pair{"yes", true}, std::pair{"0", false}, std::pair{"", false}}) {
        SCOPED_TRACE(std::string("INKSHELF_TEST_FORK=") + value);
        const Finished run = runFaults({"INKSHELF_TEST_PART=1/1", std::string("INKSHELF_TEST_FORK=") + value},
                                       {"--gtest_filter=Faults.Passes"});
        EXPECT_TRUE(exitedWith(run, 0)) << run.output;
        EXPECT_EQ(hasLine(run.output, "[==========] Part 1 of 1: 1 tests, each in a process of its own\n"),
                  alone)
            << run.output;
        EXPECT_EQ(hasLine(run.output, "[==========] Part 1 of 1\n"), !alone) << run.output;
    }
}

// Every entry of `folder`, at any depth.
std::vector<std::string> entriesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        found.push_back(it->path().lexically_relative(folder).string());
    }
    return found;
}

// Until `condition` holds, or a minute (far past what it takes) has passed; returns whether it held.
template <typename Condition> bool until(Condition condition) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1); !condition();) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A part leaves nothing in the temporary folder, whether it ends by itself or is stopped (Ctrl-C, or killed
// as ctest's limit kills it) while a test holds a home there: what its tests left goes with it.
TEST(TestProcesses, APartLeavesNothingInTheTemporaryFolderHoweverItEnds) {
    struct Case {
        const char* how;
        const char* test;
        int signal; // sent once the home is made; 0: the part ends by itself
        bool toGroup;
    };
    for (const Case& c : {Case{"ends by itself", "FaultsTemporary.LeavesAHome", 0, false},
                          Case{"Ctrl-C", "FaultsTemporary.LeavesAHomeAndHangs", SIGINT, true},
                          Case{"killed", "FaultsTemporary.LeavesAHomeAndHangs", SIGKILL, false}}) {
        SCOPED_TRACE(c.how);
        std::string pattern = (std::filesystem::temp_directory_path() / "runner-temporary-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path temporary = pattern;
        const Started part =
            start({faultsProgram().string(), std::string("--gtest_filter=") + c.test},
                  {"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", "TMPDIR=" + temporary.string()}, {}, true);
        if (c.signal != 0) {
            const bool homeMade = until([&] {
                const std::vector<std::string> entries = entriesIn(temporary);
                return std::any_of(entries.begin(), entries.end(), [](const std::string& e) {
                    return e.find("inkshelf-home-") != std::string::npos &&
                           e.find("library.plist") != std::string::npos;
                });
            });
            EXPECT_TRUE(homeMade) << testing::PrintToString(entriesIn(temporary));
            kill(c.toGroup ? -part.pid : part.pid, c.signal);
        }
        const Finished run = finish(part);
        EXPECT_TRUE(until([&] { return entriesIn(temporary).empty(); }))
            << testing::PrintToString(entriesIn(temporary)) << run.output;
        std::error_code ec;
        std::filesystem::remove_all(temporary, ec);
    }
}

} // namespace
