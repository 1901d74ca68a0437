// scripts/test's closing count (scripts/test-count) over what ctest kept of each part: it never counts as
// passed or skipped what failed or did not run.
#include <gtest/gtest.h>

#include <string>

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

} // namespace
