// scripts/test's closing count (scripts/test-count) over what ctest kept of each part: it never counts as
// passed or skipped what failed or did not run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/RunnerPrograms.h"

namespace {

using namespace runner;

// ctest fails a part it could not run (its program missing); a part that asked to be skipped, or is
// disabled, did not run and did not fail.
TEST(TestCount, APartCtestCouldNotRunIsAFailedPartNamedWithCtestsReason) {
    const Finished passing = runFaults({"INKSHELF_TEST_PART=1/1"}, {"--gtest_filter=Faults.Passes"});
    ASSERT_TRUE(exitedWith(passing, 0)) << passing.output;
    CountedBuild build;
    build.replay("tests_faults_1of1", passing.output, CountedBuild::Ending::passed);
    build.missing("tests_gone_1of1");
    build.replay("browser_skipped", "chromium is not installed\n", CountedBuild::Ending::skipped);
    build.disabled("tests_disabled_1of1");
    const std::string count = build.count();
    EXPECT_TRUE(
        hasLine(count, "scripts/test: failed: tests_gone_1of1: did not run: Unable to find executable: " +
                           (build.folder() / "tests" / "tests_gone_1of1").string() + "\n"))
        << count;
    EXPECT_FALSE(hasLine(count, "scripts/test: failed: browser_skipped")) << count;
    EXPECT_FALSE(hasLine(count, "scripts/test: failed: tests_disabled_1of1")) << count;
    EXPECT_TRUE(hasLine(count,
                        "scripts/test: test cases: 1 passed, 0 skipped, 0 failed; browser steps: 0 passed, "
                        "0 failed; ctest's parts: 1 passed, 2 skipped, 1 failed\n"))
        << count;
}

// A part killed from outside (ctest's limit) has no count of its own: each test is counted from the lines
// its processes printed. One that printed its OK and whose process then reported a fault as it ended
// failed; a fault reported after the part's tests ran together belongs to no test of them.
TEST(TestCount, ATestWhoseProcessReportedAFaultAfterItsOkFailedInAPartKilledFromOutside) {
    struct Case {
        const char* fault;
        bool reported; // its process reports the fault in this build
    };
    for (const Case& c : {Case{"Faults.AbortsAtExit", true}, Case{"Faults.Leaks", kLeaksFound}}) {
        SCOPED_TRACE(c.fault);
        if (!c.reported) continue;
        const std::string filter = std::string("Faults.Passes:") + c.fault + ":Faults.PassesLast";
        const Finished run =
            runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1"}, {"--gtest_filter=" + filter});
        // The tests together, each with its OK and the fault reported after the last; then each alone,
        // killed as the last starts again.
        const std::string again = "\n[ RUN      ] Faults.PassesLast\n";
        const size_t killedAt = run.output.find(again, run.output.find(again) + 1);
        ASSERT_NE(killedAt, std::string::npos) << run.output;
        const std::string printed = run.output.substr(0, killedAt + again.size());
        ASSERT_TRUE(hasLine(printed, "[==========] The part's process ")) << printed;

        CountedBuild build;
        build.replay("tests_faults_1of1", printed, CountedBuild::Ending::killed);
        const std::string count = build.count({"GTEST_FILTER=" + filter});
        EXPECT_TRUE(hasLine(count, "scripts/test: failed: tests_faults_1of1: " + std::string(c.fault) + "\n"))
            << printed << count;
        EXPECT_TRUE(hasLine(count,
                            "scripts/test: test cases: 2 passed, 0 skipped, 1 failed; browser steps: 0 "
                            "passed, 0 failed; ctest's parts: 0 passed, 0 skipped, 1 failed\n"))
            << printed << count;
    }
}

// A part killed from outside just after a test's process died by a signal once the test had printed its OK,
// with nothing reported: that test failed, and is named; a part's process that dies so after its tests ran
// together blames none of them (each runs again alone).
TEST(TestCount, ATestWhoseProcessDiedByASignalAfterItsOkFailedInAPartKilledFromOutside) {
    const std::string filter = "Faults.Passes:FaultsSignalAtExit.Passes:FaultsLastSuite.Passes";
    struct Case {
        bool eachAlone; // INKSHELF_TEST_FORK=1
        const char* counted;
    };
    for (const Case& c : {Case{false, "2 passed, 0 skipped, 1 failed"},
                          Case{true, "1 passed, 0 skipped, 1 failed, 1 did not run"}}) {
        SCOPED_TRACE(c.eachAlone ? "each test alone" : "the tests together, then each alone");
        std::vector<std::string> environment{"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1"};
        if (c.eachAlone) environment.emplace_back("INKSHELF_TEST_FORK=1");
        const Finished run = runFaults(environment, {"--gtest_filter=" + filter});
        const std::string& out = run.output;
        ASSERT_TRUE(hasLine(out, "[  FAILED  ] FaultsSignalAtExit.Passes: passed, then its process ended by "
                                 "signal 11 (Segmentation fault)"))
            << out;
        // Killed as soon as the process of that test alone has ended.
        const size_t ok = out.rfind("\n[       OK ] FaultsSignalAtExit.Passes");
        const size_t ended = out.find("\n[  ENDED   ] its process ended by signal 11", ok);
        ASSERT_NE(ended, std::string::npos) << out;
        const std::string printed = out.substr(0, out.find('\n', ended + 1) + 1);

        CountedBuild build;
        build.replay("tests_faults_1of1", printed, CountedBuild::Ending::killed);
        const std::string count = build.count({"GTEST_FILTER=" + filter});
        EXPECT_TRUE(hasLine(count, "scripts/test: failed: tests_faults_1of1: FaultsSignalAtExit.Passes\n"))
            << printed << count;
        EXPECT_TRUE(hasLine(count, "scripts/test: test cases: " + std::string(c.counted) +
                                       "; browser steps: 0 passed, 0 failed; ctest's parts: 0 passed, 0 "
                                       "skipped, 1 failed\n"))
            << printed << count;
    }
}

// A part killed from outside while a process of its tests had not ended after their results (ctest's limit
// met while the process hung at its exit): no test of that process counts as passed, unless a process that
// ended gave it a result of its own.
TEST(TestCount, NoTestWhoseProcessDidNotEndCountsAsPassedInAPartKilledFromOutside) {
    const std::string filter = "Faults.Passes:Faults.NeverEnds:Faults.PassesLast";
    const Finished run = runFaults({"INKSHELF_FAULTS=1", "INKSHELF_TEST_PART=1/1", "INKSHELF_TEST_LIMIT=3"},
                                   {"--gtest_filter=" + filter});
    const std::string& out = run.output;
    // The tests' results together, then each alone; the process of Faults.NeverEnds does not end.
    const size_t together = out.find("[  PASSED  ] 3 tests.\n");
    const std::string aloneOk = "\n[       OK ] Faults.NeverEnds";
    const size_t alone = out.find(aloneOk, out.find(aloneOk) + 1);
    ASSERT_NE(together, std::string::npos) << out;
    ASSERT_NE(alone, std::string::npos) << out;
    struct Case {
        const char* killed;
        size_t at;
        const char* counted;
    };
    for (const Case& c :
         {Case{"as the part's process hung at its exit", together + 22, "0 passed, 0 skipped, 3 failed"},
          Case{"as the process of Faults.NeverEnds alone hung at its exit", out.find('\n', alone + 1) + 1,
               "1 passed, 0 skipped, 2 failed"}}) {
        SCOPED_TRACE(c.killed);
        const std::string printed = out.substr(0, c.at);
        CountedBuild build;
        build.replay("tests_faults_1of1", printed, CountedBuild::Ending::killed);
        const std::string count = build.count({"GTEST_FILTER=" + filter});
        EXPECT_TRUE(
            hasLine(count, "scripts/test: test cases: " + std::string(c.counted) +
                               "; browser steps: 0 passed, 0 failed; ctest's parts: 0 passed, 0 skipped, "
                               "1 failed\n"))
            << printed << count;
        EXPECT_NE(count.find("scripts/test: failed: tests_faults_1of1: "), std::string::npos) << count;
        EXPECT_NE(count.find("Faults.NeverEnds"), std::string::npos) << count;
    }
}

} // namespace
