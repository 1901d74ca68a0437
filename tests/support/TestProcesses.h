#pragma once

// Runs the program's tests. With INKSHELF_TEST_PART=k/n in the environment (ctest sets it) the program
// runs the k-th of n parts of its selected tests (every n-th one), each in a process of its own forked
// from this one once it has started: every test begins with a new process's state, as if the program
// had been started for it alone, without paying the sanitizers' and the shared libraries' start again.
// Each test prints its own result line; one that crashes, is killed or runs past its limit is named by
// this process. Without the variable, GoogleTest runs the selected tests in this process.
// Returns the program's exit status in this process and, in a test's own process, that test's.
int runTestsInOwnProcesses();
