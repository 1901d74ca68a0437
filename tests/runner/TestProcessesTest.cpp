// The test runner (support/TestProcesses) on a program whose tests crash, hang, leak, end their process,
// keep it from ending and leave state behind: every test is named with its own result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/RunnerPrograms.h"

namespace {

using namespace runner;

// The limit of a test, and of a process's end after its last test's result, where a test shows either:
// far above what these tests' processes take to end, even under the sanitizers on a loaded machine.
constexpr const char* kLimit = "INKSHELF_TEST_LIMIT=3";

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
    CountedBuild build;
    build.replay("tests_faults_1of1", out, CountedBuild::Ending::failed);
    const std::string count = build.count();
    EXPECT_TRUE(hasLine(count, "scripts/test: failed: tests_faults_1of1: Faults.NeverEnds\n")) << count;
    EXPECT_TRUE(hasLine(count,
                        "scripts/test: test cases: 2 passed, 0 skipped, 1 failed; browser steps: 0 passed, "
                        "0 failed; ctest's parts: 0 passed, 0 skipped, 1 failed\n"))
        << count;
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
        std::string missing;
        for (const std::string& line : c.lines) {
            if (!hasLine(out, line)) missing += line;
        }
        EXPECT_EQ(missing, "") << out;

        CountedBuild build;
        build.replay("tests_faults_1of1", out, CountedBuild::Ending::failed);
        const std::string count = build.count();
        EXPECT_TRUE(
            hasLine(count, "scripts/test: failed: tests_faults_1of1: " + std::string(c.failed) + "\n"))
            << count;
        EXPECT_TRUE(
            hasLine(count, "scripts/test: test cases: " + std::string(c.counted) +
                               "; browser steps: 0 passed, 0 failed; ctest's parts: 0 passed, 0 skipped, "
                               "1 failed\n"))
            << count;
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
              "Faults.LeavesStateBehind\nFaults.Hangs\nFaults.NeverEnds\nFaultsTearDownHangs.Passes\n");
}

} // namespace
