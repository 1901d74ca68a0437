#pragma once

// Runs the program's tests. With INKSHELF_TEST_PART=k/n in the environment (ctest sets it) the program
// runs the k-th of n parts of its selected tests (every n-th one), all in one process forked from this
// one, each test limited to five minutes (one that runs past it is named and that process aborted, or killed
// from this one up to half a minute later where the test blocked or cancelled the alarm that aborts it), as
// is each test suite's set-up and tear-down (SetUpTestSuite, TearDownTestSuite: named "Suite.SetUpTestSuite",
// failed, and its suite's tests not run again), and the process as much to end once every test has its
// result (past it, it is killed and the test that ran last named). When that process ends other than by its
// tests' own results (a crash, a test or a suite's set-up or tear-down past its limit, a test that ended
// the process or kept it from ending, a leak or an error reported as it exited), every test of the part
// but one past its limit runs again in a process of its own, so the test at fault is named and the others
// still get their own results. A test that fails with the others but passes alone
// is run after each test before it to name the one that leaves state behind. The part ends with one count
// line ("[==========] Part k of n: T tests, P passed, S skipped, F failed") and each failed test named with
// what became of it. What every test's process meets has a test's limit as well: the global environments'
// set-up and tear-down (testing::Environment: named "Environment.SetUp", "Environment.TearDown") and the
// process's exit after its tests' results (its exit handlers and static destructors, "Process.Exit", told
// from a test's own exit handler by a process that runs no test); when one runs past it, ends the process
// or fails, it is named, fails the part, and no test runs again to meet it, nor counts as passed where its
// process did not end. After each process it forks, the part prints how that process ended
// ("[  ENDED   ] its process exited with status 0"), so a result printed by a process that did not end is
// read as none. The part's tests, and the programs they start, keep their temporary files in a folder of
// the part's own (TMPDIR), removed when the part ends, however it ends (Ctrl-C or killed included).
// With INKSHELF_TEST_FORK=1 (any value but empty and 0) as well, every test of the part runs in a process
// of its own from the start.
// With --gtest_list_tests it lists the part's tests, one full name a line. Without INKSHELF_TEST_PART,
// GoogleTest runs the selected tests here.
// Returns the program's exit status in this process and, in a forked process, that process's.
int runTestsInParts();
