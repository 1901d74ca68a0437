#pragma once

// Runs the program's tests. With INKSHELF_TEST_PART=k/n in the environment (ctest sets it) the program
// runs the k-th of n parts of its selected tests (every n-th one) in this process, each test limited to
// five minutes (one that runs past it is named and the process aborted). With INKSHELF_TEST_FORK=1 as
// well, each test of the part runs in a process of its own forked from this one, which begins with a new
// process's state; each prints its own result line, and one that crashes, is killed or runs past its
// limit is named by this process. Without INKSHELF_TEST_PART, GoogleTest runs the selected tests here.
// Returns the program's exit status in this process and, in a test's own process, that test's.
int runTestsInParts();
