// Tests that go wrong in every way a test process can, for the test runner's own test
// (tests/runner): each misbehaves only with INKSHELF_FAULTS=1 in the environment, and passes otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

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

TEST(Faults, NeverEnds) {
    // An exit handler that never returns (as a thread joined at exit, or a lock held there): every test
    // has its result, and the process does not end.
    if (faulty())
        std::atexit([] {
            for (;;)
                pause();
        });
}

TEST(Faults, AbortsAtExit) {
    if (!faulty()) return;
    // A worker nobody joins: its thread object, destroyed as the program ends, reports it and aborts.
    static std::thread worker([] {
        for (;;)
            pause();
    });
}

TEST(Faults, PassesLast) {
    SUCCEED();
}

// A suite's set-up or tear-down that never returns (a server that never answers, a lock never released):
// it runs before the suite's first test starts or after its last one ended, outside any test.
class FaultsTearDownHangs : public testing::Test {
public:
    static void TearDownTestSuite() {
        while (faulty())
            pause();
    }
};

TEST_F(FaultsTearDownHangs, Passes) {
    SUCCEED();
}

class FaultsSetUpHangs : public testing::Test {
public:
    static void SetUpTestSuite() {
        while (faulty())
            pause();
    }
};

TEST_F(FaultsSetUpHangs, Passes) {
    SUCCEED();
}

// A suite after those: its test still gets its own result.
TEST(FaultsLastSuite, Passes) {
    SUCCEED();
}

} // namespace
