#include "TestProcesses.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest one test may run before its process is ended and the test named (ctest's limit for a
// test of its own was the same).
constexpr unsigned kTestLimitSeconds = 300;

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

// In one process for the part: a test that runs past its limit is named on stderr and the process
// aborted (ctest shows the part's output, its last "[ RUN ]" line naming the same test).
char runningTest[512];

void testOverran(int) {
    const char head[] = "\n[  FAILED  ] still running after five minutes, aborted: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, head, sizeof head - 1);
    n = write(STDERR_FILENO, runningTest, strnlen(runningTest, sizeof runningTest));
    n = write(STDERR_FILENO, "\n", 1);
    std::abort();
}

class TestLimit final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
        alarm(kTestLimitSeconds);
    }
    void OnTestEnd(const testing::TestInfo&) override { alarm(0); }
};

struct Part {
    int index = 0; // from 1
    int count = 0;
};

bool parsePart(const char* text, Part& part) {
    char extra = 0;
    return std::sscanf(text, "%d/%d%c", &part.index, &part.count, &extra) == 2 && part.count >= 1 &&
           part.index >= 1 && part.index <= part.count;
}

} // namespace

int runTestsInParts() {
    const char* partText = std::getenv("INKSHELF_TEST_PART");
    if (partText == nullptr || GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    Part part;
    if (!parsePart(partText, part)) {
        std::fprintf(stderr, "INKSHELF_TEST_PART is k/n with 1 <= k <= n, not \"%s\"\n", partText);
        return 2;
    }
    // A gtest death test starts this program again: it must run as an ordinary one.
    unsetenv("INKSHELF_TEST_PART");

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

    if (std::getenv("INKSHELF_TEST_FORK") == nullptr) {
        std::string filter;
        for (const std::string& name : names) {
            filter += (filter.empty() ? "" : ":") + name;
        }
        GTEST_FLAG_SET(filter, names.empty() ? std::string("-*") : filter);
        std::signal(SIGALRM, testOverran);
        testing::UnitTest::GetInstance()->listeners().Append(new TestLimit);
        std::printf("[==========] Part %d of %d\n", part.index, part.count);
        return RUN_ALL_TESTS();
    }

    std::printf("[==========] Part %d of %d: %zu tests, each in a process of its own\n", part.index,
                part.count, names.size());
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        std::fflush(nullptr); // nothing buffered here is written twice
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 2;
        }
        if (child == 0) {
            GTEST_FLAG_SET(filter, name);
            testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
            delete listeners.Release(listeners.default_result_printer());
            listeners.Append(new ResultLines);
            alarm(kTestLimitSeconds);
            return RUN_ALL_TESTS();
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                std::perror("waitpid");
                return 2;
            }
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            continue;
        }
        failed.push_back(name);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            std::printf("[  FAILED  ] %s: still running after %u s, ended\n", name.c_str(),
                        kTestLimitSeconds);
        } else if (WIFSIGNALED(status)) {
            std::printf("[  FAILED  ] %s: its process ended by signal %d (%s)\n", name.c_str(),
                        WTERMSIG(status), strsignal(WTERMSIG(status)));
        } else {
            std::printf("[  FAILED  ] %s: its process exited with status %d\n", name.c_str(),
                        WEXITSTATUS(status));
        }
    }

    std::printf("[==========] %zu tests ran, %zu failed\n", names.size(), failed.size());
    for (const std::string& name : failed) {
        std::printf("[  FAILED  ] %s\n", name.c_str());
    }
    std::fflush(nullptr);
    return failed.empty() ? 0 : 1;
}
