// Tests that go wrong in every way a test process can, for the test runner's own test
// (tests/runner): each misbehaves only with INKSHELF_FAULTS=1 in the environment, and passes otherwise.
// What every test's process meets (the global environment's set-up and tear-down, the process's exit)
// misbehaves only with INKSHELF_FAULTS_GLOBAL naming the fault as well.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

bool faulty() {
    const char* value = std::getenv("INKSHELF_FAULTS");
    return value != nullptr && std::string_view(value) == "1";
}

// The fault of every test's process INKSHELF_FAULTS_GLOBAL names: environment-set-up-hangs,
// environment-set-up-aborts, environment-set-up-fails, environment-tear-down-hangs, exit-hangs or
// exit-hangs-after-tests.
bool globalFault(std::string_view name) {
    const char* value = std::getenv("INKSHELF_FAULTS_GLOBAL");
    return faulty() && value != nullptr && std::string_view(value) == name;
}

void hang() {
    for (;;)
        pause();
}

// The global environment is set up only in a process that runs tests.
bool testsRun = false;

class FaultyEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        testsRun = true;
        if (globalFault("environment-set-up-hangs")) hang();
        if (globalFault("environment-set-up-aborts")) std::abort();
        if (globalFault("environment-set-up-fails")) FAIL() << "the environment cannot be set up";
    }
    void TearDown() override {
        if (globalFault("environment-tear-down-hangs")) hang();
    }
};
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new FaultyEnvironment);

// A static object whose destructor never returns (a thread it joins that never ends): every process of
// the program hangs as it exits, whichever tests it ran, or every process that ran a test (one a test
// started).
struct HangsAtExit {
    ~HangsAtExit() {
        if (globalFault("exit-hangs") || (globalFault("exit-hangs-after-tests") && testsRun)) hang();
    }
} hangsAtExit;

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

// A test whose process, once it has printed its OK, dies by a signal as it exits (an exit handler that
// crashes) without a word of its own.
TEST(FaultsSignalAtExit, Passes) {
    if (faulty())
        std::atexit([] {
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        });
}

// Tests that take the alarm their limit is kept with (as a library's own timeout does), then never end.
TEST(FaultsAlarmTaken, BlocksItAndHangs) {
    if (!faulty()) return;
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    hang();
}

TEST(FaultsAlarmTaken, CancelsItAndHangs) {
    if (!faulty()) return;
    alarm(0);
    hang();
}

// A test that leaves a home in the temporary folder (as one stopped before it could remove it), and one that
// then never ends, so its part is stopped from outside.
void leaveAHome() {
    std::string home = (std::filesystem::temp_directory_path() / "inkshelf-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    std::ofstream(std::filesystem::path(home) / "library.plist") << "left behind";
}

TEST(FaultsTemporary, LeavesAHome) {
    if (faulty()) leaveAHome();
}

TEST(FaultsTemporary, LeavesAHomeAndHangs) {
    if (!faulty()) return;
    leaveAHome();
    hang();
}

// A suite after those: its test still gets its own result.
TEST(FaultsLastSuite, Passes) {
    SUCCEED();
}

} // namespace
