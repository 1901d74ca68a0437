// Tests that go wrong in every way a test process can, for the test runner's own test
// (tests/runner): each misbehaves only with INKSHELF_FAULTS=1 in the environment, and passes otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

bool faulty() {
    const char* value = std::getenv("INKSHELF_FAULTS");
    return value != nullptr && std::string_view(value) == "1";
}

bool stateLeft = false;

TEST(Faults, Passes) {
    SUCCEED();
}

TEST(Faults, LeavesStateBehind) {
    stateLeft = faulty();
}

TEST(Faults, FailsAfterStateLeft) {
    EXPECT_FALSE(stateLeft);
}

TEST(Faults, Crashes) {
    if (faulty()) std::abort();
}

TEST(Faults, Hangs) {
    while (faulty())
        pause();
}

TEST(Faults, Leaks) {
    if (!faulty()) return;
    // Nothing keeps the block: the leak check at exit reports it.
    int* volatile block = new int[64];
    block[0] = 1;
    block = nullptr;
}

TEST(Faults, EndsItsProcess) {
    if (faulty()) std::exit(0);
}

TEST(Faults, PassesLast) {
    SUCCEED();
}

} // namespace
