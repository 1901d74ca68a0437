#include "TestProcesses.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest one test may run before its process is ended and the test named (ctest's limit for a
// test of its own was the same); INKSHELF_TEST_LIMIT=seconds sets another (the runner's own test).
unsigned testLimitSeconds = 300;

// What a part names, as it names a test, when the global environments' set-up or tear-down, or the process's
// exit (its exit handlers and static destructors), fails or runs past its limit. A text that starts with one
// is built with append, not +: GCC 12 at -O1 and -O2 warns (-Warray-bounds, wrongly) on the string + moves
// out of a temporary made from a constant.
constexpr const char* kEnvironmentSetUp = "Environment.SetUp";
constexpr const char* kEnvironmentTearDown = "Environment.TearDown";
constexpr const char* kProcessExit = "Process.Exit";

bool matchesAny(const std::string& name, std::string_view patterns) {
    while (!patterns.empty()) {
        const size_t end = std::min(patterns.find(':'), patterns.size());
        if (end > 0 && fnmatch(std::string(patterns.substr(0, end)).c_str(), name.c_str(), 0) == 0) {
            return true;
        }
        patterns.remove_prefix(std::min(end + 1, patterns.size()));
    }
    return false;
}

// GoogleTest's filter: positive patterns, then after a '-' the negative ones.
bool selected(const testing::TestInfo& test) {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (!GTEST_FLAG_GET(also_run_disabled_tests) &&
        (std::string_view(test.test_suite_name()).starts_with("DISABLED_") ||
         std::string_view(test.name()).starts_with("DISABLED_"))) {
        return false;
    }
    const std::string filter = GTEST_FLAG_GET(filter);
    const size_t dash = filter.find('-');
    const std::string_view positive = std::string_view(filter).substr(0, dash);
    const std::string_view negative =
        dash == std::string::npos ? std::string_view() : std::string_view(filter).substr(dash + 1);
    return (positive.empty() || matchesAny(name, positive)) && !matchesAny(name, negative);
}

// One line per test, as GoogleTest's own printer writes them, without its banners around every process.
class ResultLines final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        std::printf("[ RUN      ] %s.%s\n", test.test_suite_name(), test.name());
        std::fflush(stdout);
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.type() == testing::TestPartResult::kSuccess) {
            return;
        }
        const char* kind = result.skipped() ? "Skipped" : "Failure";
        if (result.file_name() != nullptr) {
            std::printf("%s:%d: %s\n%s\n", result.file_name(), result.line_number(), kind, result.message());
        } else {
            std::printf("%s\n%s\n", kind, result.message());
        }
        std::fflush(stdout);
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        const char* mark = result.Failed()    ? "[  FAILED  ]"
                           : result.Skipped() ? "[  SKIPPED ]"
                                              : "[       OK ]";
        std::printf("%s %s.%s (%lld ms)\n", mark, test.test_suite_name(), test.name(),
                    static_cast<long long>(result.elapsed_time()));
        std::fflush(stdout);
    }
};

// A forked test process writes each test's start ("r<place>") and result ("p", "s" or "f"), the start of a
// test suite's set-up ("u<place>", the place of its first test) and tear-down ("d<place>", its last test,
// written before that test's result) and the suite's end ("e"), the start of the global environments' set-up
// ("g") and its end ("G0", or "G1" when it failed), the start of their tear-down ("t") and its end ("T"),
// after which the process only exits, and "h" for whatever ran past its limit, to a pipe, so the process
// that forked it knows which tests ended and how, whatever ends the process.
int recordFd = -1;
char runningTest[512]; // a test's name, or Suite.SetUpTestSuite / Suite.TearDownTestSuite
volatile sig_atomic_t anythingRunning = 0;

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// A test, or a suite's set-up or tear-down, that runs past its limit is named on stderr and its process
// aborted.
void testOverran(int) {
    const char head[] = "\n[  FAILED  ] still running past its limit, aborted: ";
    writeAll(STDERR_FILENO, head, sizeof head - 1);
    writeAll(STDERR_FILENO, runningTest, strnlen(runningTest, sizeof runningTest));
    writeAll(STDERR_FILENO, "\n", 1);
    if (recordFd >= 0 && anythingRunning) {
        writeAll(recordFd, "h\n", 2);
    }
    std::abort();
}

class Records final : public testing::EmptyTestEventListener {
public:
    explicit Records(const std::vector<std::string>& names) : m_names(names) {}
    // SetUpTestSuite runs next, before any test of the suite starts: it has a test's limit.
    void OnTestSuiteStart(const testing::TestSuite& suite) override {
        for (int t = 0; t < suite.total_test_count(); ++t) {
            if (suite.GetTestInfo(t)->should_run()) {
                startStep(suite, "SetUpTestSuite", 'u', *suite.GetTestInfo(t));
                return;
            }
        }
    }
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
        record('r', test);
        anythingRunning = 1;
        alarm(testLimitSeconds);
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        alarm(0);
        anythingRunning = 0;
        // After the suite's last test, TearDownTestSuite runs: it has a test's limit, and the tear-down's
        // record comes first, so no result reads as the suite's end.
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite != nullptr && lastToRun(*suite, test)) {
            startStep(*suite, "TearDownTestSuite", 'd', test);
        }
        const testing::TestResult& result = *test.result();
        record(result.Failed() ? 'f' : result.Skipped() ? 's' : 'p', test);
    }
    void OnTestSuiteEnd(const testing::TestSuite&) override {
        alarm(0);
        anythingRunning = 0;
        writeAll(recordFd, "e\n", 2);
    }
    // The global environments' set-up and tear-down (testing::Environment) run outside every test and
    // suite: each has a test's limit.
    void OnEnvironmentsSetUpStart(const testing::UnitTest&) override {
        startEnvironment(kEnvironmentSetUp, "g\n");
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& unit) override {
        endEnvironment(unit.ad_hoc_test_result().Failed() ? "G1\n" : "G0\n");
    }
    void OnEnvironmentsTearDownStart(const testing::UnitTest&) override {
        startEnvironment(kEnvironmentTearDown, "t\n");
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override { endEnvironment("T\n"); }

private:
    static void startEnvironment(const char* name, const char* line) {
        std::snprintf(runningTest, sizeof runningTest, "%s", name);
        writeAll(recordFd, line, strlen(line));
        anythingRunning = 1;
        alarm(testLimitSeconds);
    }
    static void endEnvironment(const char* line) {
        alarm(0);
        anythingRunning = 0;
        writeAll(recordFd, line, strlen(line));
    }
    static bool lastToRun(const testing::TestSuite& suite, const testing::TestInfo& test) {
        bool after = false;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo* info = suite.GetTestInfo(t);
            if (after && info->should_run()) {
                return false;
            }
            after = after || info == &test;
        }
        return true;
    }
    void startStep(const testing::TestSuite& suite, const char* step, char kind,
                   const testing::TestInfo& test) {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", suite.name(), step);
        record(kind, test);
        anythingRunning = 1;
        alarm(testLimitSeconds);
    }
    void record(char kind, const testing::TestInfo& test) const {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        const auto found = std::find(m_names.begin(), m_names.end(), name);
        char line[24];
        const int n = std::snprintf(line, sizeof line, "%c%d\n", kind,
                                    found == m_names.end() ? -1 : static_cast<int>(found - m_names.begin()));
        writeAll(recordFd, line, static_cast<size_t>(n));
    }
    const std::vector<std::string>& m_names;
};

enum class Outcome { none, passed, skipped, failed, overran };

std::string suiteOf(const std::string& test) {
    return test.substr(0, test.rfind('.'));
}

struct Run {
    enum class Step { none, setUp, tearDown, environmentSetUp, environmentTearDown };

    std::vector<Outcome> outcomes;  // by place in the part; none: no result
    int running = -1;               // a test that started and has no result
    int last = -1;                  // the test that started last
    size_t results = 0;             // tests with a result
    Step step = Step::none;         // a suite's set-up or tear-down under way
    int stepOf = -1;                // a test of that suite
    bool stepOverran = false;       // it ran past its limit
    bool environmentFailed = false; // the global environments' set-up failed: no test ran
    bool exiting = false;           // the environments' tear-down ended: the process only exits
    // Every test had its result and the process had not ended a limit later: it was killed.
    bool endless = false;
    int status = 0; // as waitpid gives it
    // When the test or step under way started (its record comes as it starts).
    std::chrono::steady_clock::time_point since;

    // A test, or a suite's or the environments' set-up or tear-down, under way and not past its limit.
    bool busy() const { return (running >= 0 || step != Step::none) && !stepOverran; }

    // One record of the forked process ("r3", "p3", ...).
    void take(std::string_view record, size_t testCount) {
        if (record.empty()) {
            return;
        }
        switch (record[0]) {
        case 'e':
        case 'T':
            step = Step::none;
            exiting = record[0] == 'T';
            return;
        case 'g':
            step = Step::environmentSetUp;
            since = std::chrono::steady_clock::now();
            return;
        case 'G':
            step = Step::none;
            environmentFailed = record.substr(1) == "1";
            return;
        case 't':
            step = Step::environmentTearDown;
            since = std::chrono::steady_clock::now();
            return;
        default:
            break;
        }
        if (record[0] == 'h') {
            if (step != Step::none) {
                stepOverran = true;
            } else if (running >= 0) {
                result(running, Outcome::overran);
            }
            return;
        }
        const int place = std::atoi(std::string(record.substr(1)).c_str());
        if (place < 0 || static_cast<size_t>(place) >= testCount) {
            return;
        }
        switch (record[0]) {
        case 'r':
            running = place;
            last = place;
            step = Step::none;
            since = std::chrono::steady_clock::now();
            return;
        case 'u':
        case 'd':
            step = record[0] == 'u' ? Step::setUp : Step::tearDown;
            stepOf = place;
            since = std::chrono::steady_clock::now();
            return;
        default:
            result(place, record[0] == 'p'   ? Outcome::passed
                          : record[0] == 's' ? Outcome::skipped
                                             : Outcome::failed);
        }
    }
    // "Suite.SetUpTestSuite" or "Suite.TearDownTestSuite"; empty without one under way.
    std::string stepName(const std::vector<std::string>& names) const {
        if (step == Step::environmentSetUp || step == Step::environmentTearDown) {
            return step == Step::environmentSetUp ? kEnvironmentSetUp : kEnvironmentTearDown;
        }
        if (step == Step::none || stepOf < 0) {
            return "";
        }
        return suiteOf(names[static_cast<size_t>(stepOf)]) +
               (step == Step::setUp ? ".SetUpTestSuite" : ".TearDownTestSuite");
    }
    // What ran as the process ended: a suite's set-up or tear-down, or a test.
    std::string current(const std::vector<std::string>& names) const {
        const std::string name = stepName(names);
        return !name.empty() || running < 0 ? name : names[static_cast<size_t>(running)];
    }

private:
    void result(int place, Outcome outcome) {
        if (outcomes[static_cast<size_t>(place)] == Outcome::none) {
            ++results;
        }
        outcomes[static_cast<size_t>(place)] = outcome;
        if (running == place) {
            running = -1;
        }
    }
};

// A suite's set-up or tear-down that ran past its limit; the global environments' set-up or tear-down that
// ran past it, ended the process or failed; the process's exit that ran past it in a process that ran no
// test. It fails as a test does, and no test that would meet it runs again: each would wait as long, or meet
// the same end. A suite's step stands in the way of its suite's tests, the others of every test.
struct StuckStep {
    std::string name;       // Suite.SetUpTestSuite, Suite.TearDownTestSuite, Environment.SetUp, ...
    bool setUp = false;     // it comes before the tests: they did not run
    bool everyTest = false; // every process of a test meets it
    std::string met;        // what a test met: "Environment.SetUp still running after 300 s"
    std::string why;        // the step's own failure
};

// How a process ended, for a line about it.
std::string ending(int status) {
    char text[96];
    if (WIFSIGNALED(status)) {
        std::snprintf(text, sizeof text, "ended by signal %d (%s)", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    } else {
        std::snprintf(text, sizeof text, "exited with status %d", WEXITSTATUS(status));
    }
    return text;
}

std::string ending(const Run& run) {
    return run.endless ? "did not end within " + std::to_string(testLimitSeconds) + " s" : ending(run.status);
}

std::string limitText() {
    return std::to_string(testLimitSeconds) + " s";
}

// Thrown in a forked process once its tests have run: runTestsInParts returns this status there.
struct ForkedProcessDone {
    int status;
};

enum class Output { gtest, lines, none };

// Runs the tests at `chosen` (places in `names`, in the program's order) in a process forked from this
// one, which has run no test, and returns what each did and how the process ended.
Run runForked(const std::vector<std::string>& names, const std::vector<size_t>& chosen, Output output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::fflush(nullptr); // nothing buffered here is written twice
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (child == 0) {
        // Whatever ends this process (ctest's limit, Ctrl-C) ends the tests' too.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            std::_Exit(1);
        }
        close(fds[0]);
        recordFd = fds[1];
        std::string filter;
        for (const size_t i : chosen) {
            filter += (filter.empty() ? "" : ":") + names[i];
        }
        GTEST_FLAG_SET(filter, chosen.empty() ? "-*" : filter);
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        if (output != Output::gtest) {
            delete listeners.Release(listeners.default_result_printer());
        }
        if (output == Output::lines) {
            listeners.Append(new ResultLines);
        }
        if (output == Output::none) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        listeners.Append(new Records(names));
        std::signal(SIGALRM, testOverran);
        const int status = RUN_ALL_TESTS();
        if (output == Output::none && !chosen.empty()) {
            // Only the results are asked for: no leak check at exit. (A process that runs no test is
            // asked how it exits.)
            std::_Exit(status);
        }
        throw ForkedProcessDone{status};
    }
    close(fds[1]);

    // Read as the process goes (its records never fill the pipe), and stop at its end even if a process
    // it started without exec still holds the pipe. Once every test has its result the process has the
    // tests' limit to end (its exit handlers, the workers it joins, the leak check); past it, it is killed.
    Run run;
    run.outcomes.assign(names.size(), Outcome::none);
    std::string records;
    const auto takeRecords = [&](const char* text, size_t length) {
        records.append(text, length);
        for (size_t end = records.find('\n'); end != std::string::npos; end = records.find('\n')) {
            run.take(std::string_view(records).substr(0, end), names.size());
            records.erase(0, end + 1);
        }
    };
    // A test or step past its limit aborts its process; one that blocked or cancelled that alarm (as a
    // library's own timeout does) is killed from here, a grace later, and named the same way.
    const auto killedAt = [&] {
        return run.since + std::chrono::seconds(testLimitSeconds) +
               std::chrono::seconds(std::min(testLimitSeconds, 30U));
    };
    std::optional<std::chrono::steady_clock::time_point> endBy;
    const auto startEndLimitOnceAllHaveResults = [&] {
        // The last suite's tear-down and the environments' tear-down, bounded by their own limit, are not
        // part of the process's end.
        if (!endBy && run.results == chosen.size() && run.step == Run::Step::none &&
            (run.exiting || chosen.empty())) {
            endBy = std::chrono::steady_clock::now() + std::chrono::seconds(testLimitSeconds);
        }
    };
    startEndLimitOnceAllHaveResults();
    bool ended = false;
    for (;;) {
        int wait = 1000;
        if (endBy && !ended) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*endBy - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                kill(child, SIGKILL);
                run.endless = true;
                break;
            }
            wait = static_cast<int>(std::min<decltype(left)>(wait, left));
        }
        if (run.busy() && !ended) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(killedAt() - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                kill(child, SIGKILL);
                // What it wrote before (its own abort at the limit, come late after all).
                char buffer[4096];
                for (pollfd readable{fds[0], POLLIN, 0}; poll(&readable, 1, 0) > 0;) {
                    const ssize_t n = read(fds[0], buffer, sizeof buffer);
                    if (n <= 0) {
                        break;
                    }
                    takeRecords(buffer, static_cast<size_t>(n));
                }
                if (run.busy()) {
                    if (output != Output::none) {
                        std::printf("[  FAILED  ] still running past its limit, its alarm blocked or "
                                    "cancelled, killed: %s\n",
                                    run.current(names).c_str());
                    }
                    run.take("h", names.size());
                }
                break;
            }
            wait = static_cast<int>(std::min<decltype(left)>(wait, left));
        }
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = poll(&readable, 1, ended ? 0 : wait);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                takeRecords(buffer, static_cast<size_t>(n));
                startEndLimitOnceAllHaveResults();
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ended || ready < 0) {
            break;
        }
        ended = waitpid(child, &run.status, WNOHANG) == child;
    }
    close(fds[0]);
    run.take(records, names.size()); // a last record cut short
    while (!ended && waitpid(child, &run.status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            std::exit(2);
        }
    }
    // How the process ended, after what it printed: a result line printed by a process that then did not
    // end is no result (scripts/test-count reads these lines from a part killed from outside). A process
    // that ran no test was asked only how it ends.
    if (output != Output::none || chosen.empty()) {
        std::printf("[  ENDED   ] its process %s%s\n", ending(run).c_str(), run.endless ? ", killed" : "");
        std::fflush(stdout);
    }
    return run;
}

// What a process met that stands in the way of tests (StuckStep), when it ran `with` ("with its part").
std::optional<StuckStep> stuckStep(const Run& run, const std::vector<std::string>& names,
                                   const std::string& with) {
    const bool environment =
        run.step == Run::Step::environmentSetUp || run.step == Run::Step::environmentTearDown;
    const bool setUp = run.step == Run::Step::setUp || run.step == Run::Step::environmentSetUp;
    const std::string name = run.stepName(names);
    if (run.stepOverran) {
        return StuckStep{name, setUp, environment, name + " still running after " + limitText(),
                         "still running after " + limitText() + " " + with + ", ended"};
    }
    if (run.environmentFailed) {
        return StuckStep{kEnvironmentSetUp, true, true, std::string(kEnvironmentSetUp).append(" failed"),
                         "failed " + with + " (what it reported is above)"};
    }
    if (environment && !run.endless) {
        return StuckStep{name, setUp, true, "its process " + ending(run.status) + " in " + name,
                         "its process " + ending(run.status) + " while it ran, " + with};
    }
    return std::nullopt;
}

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool good(Outcome outcome) {
    return outcome == Outcome::passed || outcome == Outcome::skipped;
}

// A test's own result in a process of its own: its result line, and a process that ended as its result
// says (0, or 1 after a failure). A test that passed in a process that then ended otherwise (a leak or
// an error reported at exit) failed. What it met that stands in the way of other tests (its suite's set-up or
// tear-down past its limit, the global environments' set-up or tear-down) is `stuck`.
struct Alone {
    Outcome outcome;
    std::string why;
    std::optional<StuckStep> stuck;
    // Every test had its result and the process did not end: the test's own result then.
    std::optional<Outcome> endless;
};
// A test's result where it meets `stuck`: not run where that comes first; after a suite's tear-down, its
// own; after what every test's process meets at its end, no pass (its process did not end as it should).
Alone meeting(const StuckStep& stuck, Outcome outcome) {
    if (stuck.setUp || outcome == Outcome::none) {
        return {Outcome::failed, "not run: " + stuck.met, {}, {}};
    }
    if (!stuck.everyTest || !good(outcome)) {
        return {outcome, "", {}, {}};
    }
    return {Outcome::failed,
            std::string(outcome == Outcome::passed ? "passed" : "skipped") + ", then " + stuck.met,
            {},
            {}};
}

Alone runAlone(const std::vector<std::string>& names, size_t place) {
    const Run run = runForked(names, {place}, Output::lines);
    const Outcome outcome = run.outcomes[place];
    const std::string step = run.stepName(names);
    if (std::optional<StuckStep> stuck = stuckStep(run, names, "with " + names[place] + " alone")) {
        Alone result = meeting(*stuck, outcome);
        result.stuck = std::move(stuck);
        return result;
    }
    if (outcome == Outcome::overran) {
        return {Outcome::failed, "still running after " + limitText() + ", ended", {}, {}};
    }
    if (outcome == Outcome::none) {
        return {Outcome::failed,
                "its process " + ending(run.status) +
                    (step.empty() ? " while it ran" : " while running " + step),
                {},
                {}};
    }
    if (good(outcome) && !exitedWith(run.status, 0)) {
        return {Outcome::failed,
                std::string(outcome == Outcome::passed ? "passed" : "skipped") + ", then its process " +
                    ending(run) + (run.endless ? ", killed" : " (what it reported as it ended is above)"),
                {},
                run.endless ? std::optional<Outcome>(outcome) : std::nullopt};
    }
    return {outcome, "", {}, {}};
}

// The test before `place` after which it fails (or ends its process), each pair in a process of its own
// without output; -1 when it fails after none of them alone. Those `notAgain` (a test or a suite's set-up
// or tear-down past its limit) are left out.
int testItFailsAfter(const std::vector<std::string>& names, size_t place, const std::vector<bool>& notAgain) {
    for (size_t before = 0; before < place; ++before) {
        if (notAgain[before]) {
            continue;
        }
        const Run run = runForked(names, {before, place}, Output::none);
        if (!good(run.outcomes[place])) {
            return static_cast<int>(before);
        }
    }
    return -1;
}

struct Part {
    int index = 0; // from 1
    int count = 0;
};

bool parsePart(const char* text, Part& part) {
    char extra = 0;
    return std::sscanf(text, "%d/%d%c", &part.index, &part.count, &extra) == 2 && part.count >= 1 &&
           part.index >= 1 && part.index <= part.count;
}

// INKSHELF_TEST_FORK=1 (any value but empty and 0) runs each test in a process of its own from the start.
bool forkEachTest() {
    const char* value = std::getenv("INKSHELF_TEST_FORK");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

int runPart(const Part& part, const std::vector<std::string>& names) {
    std::vector<Outcome> outcomes(names.size(), Outcome::none);
    std::vector<std::string> why(names.size());
    std::vector<size_t> all(names.size());
    std::iota(all.begin(), all.end(), size_t{0});
    bool partFailed = false;
    std::vector<StuckStep> stuck;
    const auto stuckFor = [&](size_t i) -> const StuckStep* {
        const auto found = std::find_if(stuck.begin(), stuck.end(), [&](const StuckStep& s) {
            return s.everyTest || suiteOf(s.name) == suiteOf(names[i]);
        });
        return found == stuck.end() ? nullptr : &*found;
    };
    // A process whose tests all had their results and that did not end (`with` its part, or a test alone)
    // may have been kept from it by a test (an exit handler it added) or by what every process of the
    // program meets as it exits. A process that runs no test tells which; and once two tests alone have
    // kept their processes from ending, the others are taken to do the same: the exit is stuck. Returns
    // whether every process meets it.
    bool exitProbed = false;
    bool exitShared = false;
    int endlessAlone = 0;
    const auto didNotEnd = [&](const std::string& with, bool aloneRun) {
        const std::string met = std::string(kProcessExit).append(" still running after ").append(limitText());
        if (!exitProbed) {
            exitProbed = true;
            exitShared = runForked(names, {}, Output::none).endless;
            if (exitShared) {
                stuck.push_back({kProcessExit, false, true, met,
                                 "its process did not end within " + limitText() + " " + with +
                                     ", nor did one that ran no test (an exit handler or a static "
                                     "destructor that never returns), killed"});
            }
        }
        if (!exitShared && aloneRun && ++endlessAlone == 2) {
            stuck.push_back({kProcessExit, false, true, met,
                             "the processes of two tests alone did not end within " + limitText() +
                                 ", the second " + with + ": the tests after it are not run again"});
        }
        return exitShared;
    };
    // A test in a process of its own, unless what it would meet is stuck: then its result with the part, if
    // that stands.
    const auto alone = [&](size_t i) -> Alone {
        if (const StuckStep* s = stuckFor(i)) {
            return meeting(*s, outcomes[i]);
        }
        Alone result = runAlone(names, i);
        if (result.stuck) {
            stuck.push_back(*result.stuck);
        } else if (result.endless && didNotEnd("with " + names[i] + " alone", true)) {
            // Not this test's own doing: every process meets it.
            return meeting(*stuckFor(i), *result.endless);
        }
        return result;
    };

    if (forkEachTest()) {
        std::printf("[==========] Part %d of %d: %zu tests, each in a process of its own\n", part.index,
                    part.count, names.size());
        for (const size_t i : all) {
            Alone result = alone(i);
            outcomes[i] = result.outcome;
            why[i] = std::move(result.why);
        }
    } else {
        std::printf("[==========] Part %d of %d\n", part.index, part.count);
        const Run run = runForked(names, all, Output::gtest);
        outcomes = run.outcomes;
        const bool complete = std::none_of(outcomes.begin(), outcomes.end(), [](Outcome o) {
            return o == Outcome::none || o == Outcome::overran;
        });
        const bool anyFailed = std::count(outcomes.begin(), outcomes.end(), Outcome::failed) > 0;
        const bool ownResults = complete && !run.stepOverran &&
                                (anyFailed ? exitedWith(run.status, 1) : exitedWith(run.status, 0));
        // Tests that failed with the others, or ended the process: each alone tells whether it fails by
        // itself or only after a test before it.
        std::vector<size_t> suspects;
        if (ownResults) {
            for (const size_t i : all) {
                if (outcomes[i] == Outcome::failed && good(alone(i).outcome)) {
                    suspects.push_back(i);
                }
            }
        } else {
            partFailed = true;
            const size_t noResult =
                static_cast<size_t>(std::count(outcomes.begin(), outcomes.end(), Outcome::none));
            const std::string current = run.current(names);
            if (std::optional<StuckStep> s = stuckStep(run, names, "with its part")) {
                stuck.push_back(*s);
            } else if (run.endless && run.exiting) {
                didNotEnd("with its part", false);
            }
            const bool noneAgain = !stuck.empty() && stuck.back().everyTest;
            const char* next = noneAgain ? "no test runs again, as each would meet it"
                                         : "each test runs again in a process of its own";
            if (run.endless) {
                std::printf(
                    "[==========] Every test had its result and the part's process %s of the last one%s%s, "
                    "killed: %s\n",
                    ending(run).c_str(), run.last >= 0 ? ", " : "",
                    run.last >= 0 ? names[static_cast<size_t>(run.last)].c_str() : "", next);
            } else {
                std::printf(
                    "[==========] The part's process %s%s%s, %zu of its %zu tests without a result: %s\n",
                    ending(run.status).c_str(), current.empty() ? "" : " while running ", current.c_str(),
                    noResult, names.size(), next);
            }
            for (const size_t i : all) {
                if (outcomes[i] == Outcome::overran) {
                    // Its limit again would tell little: a test that hangs with others is run by hand.
                    outcomes[i] = Outcome::failed;
                    why[i] = "still running after " + limitText() + " with its part, not run again";
                    continue;
                }
                const bool faulted = outcomes[i] == Outcome::failed || run.running == static_cast<int>(i);
                Alone result = alone(i);
                if (faulted && good(result.outcome)) {
                    suspects.push_back(i);
                }
                // The worse of the two results: passing alone does not hide a failure with the others.
                if (run.running == static_cast<int>(i)) {
                    outcomes[i] = Outcome::failed;
                    why[i] = "the part's process " + ending(run.status) + " while it ran";
                    if (!result.why.empty()) {
                        why[i] += "; alone, " + result.why;
                    }
                } else if (outcomes[i] != Outcome::failed) {
                    outcomes[i] = result.outcome;
                    why[i] = std::move(result.why);
                }
            }
            if (std::count(outcomes.begin(), outcomes.end(), Outcome::failed) == 0 && stuck.empty()) {
                std::printf("[==========] Every test passes in a process of its own: the part's process %s "
                            "only with its tests together\n",
                            ending(run).c_str());
            }
        }
        std::vector<bool> notAgain(names.size());
        for (const size_t i : all) {
            notAgain[i] = run.outcomes[i] == Outcome::overran || stuckFor(i) != nullptr;
        }
        for (const size_t i : suspects) {
            const int before = testItFailsAfter(names, i, notAgain);
            const std::string found =
                before < 0 ? "passes alone, and after each test before it in its part alone"
                           : "passes alone and fails after " + names[static_cast<size_t>(before)] +
                                 ", which leaves state behind";
            why[i] += (why[i].empty() ? "" : "; ") + found;
        }
    }

    const auto count = [&](Outcome o) { return std::count(outcomes.begin(), outcomes.end(), o); };
    std::printf("[==========] Part %d of %d: %zu tests, %td passed, %td skipped, %td failed\n", part.index,
                part.count, names.size(), count(Outcome::passed), count(Outcome::skipped),
                count(Outcome::failed));
    for (size_t i = 0; i < names.size(); ++i) {
        if (outcomes[i] == Outcome::failed) {
            std::printf("[  FAILED  ] %s%s%s\n", names[i].c_str(), why[i].empty() ? "" : ": ",
                        why[i].c_str());
        }
    }
    // A suite's set-up or tear-down is named as a test is ("[  FAILED  ] Suite.SetUpTestSuite: ..."), after
    // the tests: it is not counted among them, and it fails the part.
    for (const StuckStep& s : stuck) {
        std::printf("[  FAILED  ] %s: %s\n", s.name.c_str(), s.why.c_str());
    }
    return partFailed || count(Outcome::failed) > 0 || !stuck.empty() ? 1 : 0;
}

// Gives the part a temporary folder of its own: TMPDIR names a new folder in the temporary folder, for
// every test and every program they start, and it goes when the part ends however it ends. This process
// removes it as it ends; a part stopped by Ctrl-C or killed leaves that to a watcher in a session of its
// own (out of reach of a signal to the part's process group), which reads a pipe whose write end only
// this process and the test processes it forks hold: once the last of them has ended, however it ended,
// the kernel closes the pipe and the watcher removes the folder. Returns the folder (empty if it could
// not be made: the tests then use the temporary folder as it is).
std::filesystem::path ownTemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string folder =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/inkshelf-tests-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("the part's temporary folder");
        return {};
    }
    // Open to every account as the temporary folder is (a test runs the program as an unprivileged one, and
    // that program keeps its own temporary files here).
    chmod(folder.c_str(), 01777);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        rmdir(folder.c_str());
        return {};
    }
    std::fflush(nullptr);
    const pid_t watcher = fork();
    if (watcher == 0) {
        setsid();
        if (fork() != 0) {
            _exit(0); // the watcher is nobody's child here: no one waits for it
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(fds[0], STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", "cat >/dev/null; rm -rf -- \"$1\"", "sh", folder.c_str(), nullptr);
        _exit(127);
    }
    close(fds[0]);
    if (watcher < 0) {
        std::perror("fork");
        close(fds[1]);
        rmdir(folder.c_str());
        return {};
    }
    waitpid(watcher, nullptr, 0);
    // fds[1] stays open as long as this process: the forked test processes hold it too, and exec closes it.
    setenv("TMPDIR", folder.c_str(), 1);
    return folder;
}

} // namespace

int runTestsInParts() {
    const char* partText = std::getenv("INKSHELF_TEST_PART");
    if (partText == nullptr) {
        return RUN_ALL_TESTS();
    }
    Part part;
    if (!parsePart(partText, part)) {
        std::fprintf(stderr, "INKSHELF_TEST_PART is k/n with 1 <= k <= n, not \"%s\"\n", partText);
        return 2;
    }
    // A gtest death test starts this program again: it must run as an ordinary one.
    unsetenv("INKSHELF_TEST_PART");
    if (const char* limit = std::getenv("INKSHELF_TEST_LIMIT"); limit != nullptr && std::atoi(limit) > 0) {
        testLimitSeconds = static_cast<unsigned>(std::atoi(limit));
    }

    std::vector<std::string> names;
    int seen = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (selected(test) && seen++ % part.count == part.index - 1) {
                names.push_back(std::string(test.test_suite_name()) + "." + test.name());
            }
        }
    }
    if (GTEST_FLAG_GET(list_tests)) {
        for (const std::string& name : names) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }

    const std::filesystem::path temporary = ownTemporaryFolder();
    int status = 0;
    try {
        status = runPart(part, names);
    } catch (const ForkedProcessDone& done) {
        return done.status;
    }
    if (!temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
    }
    // This process ran no test: its exit handlers, and the sanitizers' leak check at exit (a second one
    // for every part), would only cost time.
    std::fflush(nullptr);
    std::_Exit(status);
}
