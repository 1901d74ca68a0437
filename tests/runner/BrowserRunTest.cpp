// tests/browser/run.sh on a machine that lacks what a browser part needs: skipped by hand, failed under
// CI=true, where a run whose browser install went wrong must not pass without its browser steps; and CI's
// own script, which sets CI=true whatever the CI service sets; and how ctest runs the browser parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "runner/RunnerPrograms.h"

namespace {

using namespace runner;

// A copy of run.sh in a folder of its own (no playwright-core installed beside it), and a folder of the
// few programs it finds on PATH before it gives up.
class BrowserRun : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "runner-browser-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const char* source = std::getenv("INKSHELF_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "INKSHELF_SOURCE_DIR names the source tree";
        std::filesystem::copy_file(std::filesystem::path(source) / "tests" / "browser" / "run.sh",
                                   m_folder / "run.sh");
        std::filesystem::create_directory(m_folder / "bin");
        std::filesystem::create_symlink(onPath("dirname"), m_folder / "bin" / "dirname");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    static std::filesystem::path onPath(const char* program) {
        std::string_view path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        while (!path.empty()) {
            const size_t end = std::min(path.find(':'), path.size());
            const std::filesystem::path found = std::filesystem::path(path.substr(0, end)) / program;
            if (access(found.c_str(), X_OK) == 0) return found;
            path.remove_prefix(std::min(end + 1, path.size()));
        }
        return program;
    }
    // A program run.sh looks for, which does nothing.
    void provide(const char* program) {
        const std::filesystem::path path = m_folder / "bin" / program;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    Finished run(const char* chromium, const char* ci) {
        return runProgram({"/bin/bash", (m_folder / "run.sh").string(), "app.test.mjs", "/bin/true"},
                          {"PATH=" + (m_folder / "bin").string(), std::string("CHROMIUM=") + chromium,
                           std::string("CI=") + ci});
    }

    std::filesystem::path m_folder;
};

TEST_F(BrowserRun, APartThatCannotRunIsSkippedByHandAndFailsUnderCi) {
    struct Case {
        const char* missing;
        const char* chromium;
        std::vector<const char*> provided;
    };
    for (const Case& c :
         {Case{"no chromium at /nonexistent/chromium", "/nonexistent/chromium", {"node", "npm"}},
          Case{"no node", "/bin/true", {"npm"}},
          Case{"no npm to install playwright-core", "/bin/true", {"node"}}}) {
        SCOPED_TRACE(c.missing);
        for (const char* program : c.provided)
            provide(program);

        const Finished byHand = run(c.chromium, "");
        EXPECT_TRUE(exitedWith(byHand, 77)) << byHand.output;
        EXPECT_EQ(byHand.output, "SKIP: " + std::string(c.missing) + " (scripts/setup installs it)\n");

        const Finished underCi = run(c.chromium, "true");
        EXPECT_TRUE(exitedWith(underCi, 1)) << underCi.output;
        EXPECT_EQ(underCi.output,
                  "FAILED: " + std::string(c.missing) +
                      " (scripts/setup installs it; under CI=true the browser tests must run)\n");

        // scripts/test's count names the failed part with what it lacks.
        CountedBuild build;
        build.replay("browser_app_1of8", underCi.output, CountedBuild::Ending::failed);
        build.replay("browser_display", byHand.output, CountedBuild::Ending::skipped);
        const std::string count = build.count();
        EXPECT_TRUE(
            hasLine(count, "scripts/test: failed: browser_app_1of8: " + std::string(c.missing) +
                               " (scripts/setup installs it; under CI=true the browser tests must run)\n"))
            << count;
        EXPECT_TRUE(hasLine(count,
                            "scripts/test: test cases: 0 passed, 0 skipped, 0 failed; browser steps: 0 "
                            "passed, 0 failed; ctest's parts: 0 passed, 1 skipped, 1 failed\n"))
            << count;
        // And the skipped part with why, as under CI.
        EXPECT_TRUE(hasLine(count, "scripts/test: skipped: browser_display: " + std::string(c.missing) +
                                       " (scripts/setup installs it)\n"))
            << count;

        for (const char* program : c.provided)
            std::filesystem::remove(m_folder / "bin" / program);
    }
}

TEST(CiRun, SetsCiItselfSoNoBrowserPartIsSkipped) {
    // .ci/run in a tree of its own, whose scripts/test prints what it was given.
    std::string pattern = (std::filesystem::temp_directory_path() / "runner-ci-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path tree = pattern;
    std::filesystem::create_directories(tree / ".ci");
    std::filesystem::create_directories(tree / "scripts");
    const char* source = std::getenv("INKSHELF_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "INKSHELF_SOURCE_DIR names the source tree";
    std::filesystem::copy_file(std::filesystem::path(source) / ".ci" / "run", tree / ".ci" / "run");
    std::ofstream(tree / "scripts" / "test") << "echo \"CI=$CI INKSHELF_SANITIZE=$INKSHELF_SANITIZE "
                                                "INKSHELF_WARNINGS_FAIL=$INKSHELF_WARNINGS_FAIL\"\n";
    for (const char* ci : {"", "1", "true"}) {
        SCOPED_TRACE(std::string("CI=") + ci);
        const Finished run =
            runProgram({"/bin/bash", (tree / ".ci" / "run").string()}, {std::string("CI=") + ci});
        EXPECT_TRUE(exitedWith(run, 0)) << run.output;
        EXPECT_EQ(run.output, "CI=true INKSHELF_SANITIZE=1 INKSHELF_WARNINGS_FAIL=1\n");
    }
    std::error_code ec;
    std::filesystem::remove_all(tree, ec);
}

// With two or three jobs (INKSHELF_TEST_JOBS, as scripts/test configures the build), ctest runs one browser
// test at a time: every one takes the same lock. Read from ctest's own list of this build's tests.
TEST(BrowserParts, RunOneAtATimeWithTwoOrThreeJobs) {
    const std::filesystem::path build = testsFolder().parent_path();
    const std::string cache = readFile(build / "CMakeCache.txt");
    const size_t entry = cache.find("\nINKSHELF_TEST_JOBS:");
    const size_t value = cache.find('=', entry);
    const bool fewJobs =
        entry != std::string::npos && value != std::string::npos && std::atoi(cache.c_str() + value + 1) <= 3;

    // ctest run in a folder rewrites its Testing/Temporary/LastTest.log, which a run of this test's own part
    // is writing: the list is read from a copy of the build's test files.
    std::string pattern = (std::filesystem::temp_directory_path() / "runner-tests-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path copy = pattern;
    for (auto it = std::filesystem::recursive_directory_iterator(build);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "CMakeFiles") it.disable_recursion_pending();
        if (it->path().filename() != "CTestTestfile.cmake") continue;
        const std::filesystem::path to = copy / std::filesystem::relative(it->path(), build);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(it->path(), to);
    }
    const char* ctest = std::getenv("INKSHELF_CTEST");
    const Finished listed =
        runProgram({ctest != nullptr && *ctest != '\0' ? ctest : "ctest", "--show-only=json-v1"}, {}, copy);
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    ASSERT_TRUE(exitedWith(listed, 0)) << listed.output;
    const std::optional<nlohmann::json> document = platform::parseJson(listed.output);
    ASSERT_TRUE(document.has_value()) << listed.output;
    const nlohmann::json* tests = platform::jsonArray(*document, "tests");
    ASSERT_NE(tests, nullptr) << listed.output;
    // Each browser test's locks, by name.
    std::map<std::string, std::set<std::string>> locks;
    for (const nlohmann::json& test : *tests) {
        const std::string name = platform::jsonString(test, "name").value_or("");
        if (name.rfind("browser_", 0) != 0) continue;
        std::set<std::string>& held = locks[name];
        const nlohmann::json* properties = platform::jsonArray(test, "properties");
        for (const nlohmann::json& property : properties != nullptr ? *properties : nlohmann::json::array()) {
            if (platform::jsonString(property, "name") != "RESOURCE_LOCK") continue;
            const nlohmann::json* names = platform::jsonArray(property, "value");
            for (const nlohmann::json& lock : names != nullptr ? *names : nlohmann::json::array())
                held.insert(platform::jsonString(lock).value_or(""));
        }
    }
    for (const char* name : {"browser_app_1of8", "browser_display", "browser_harness_ends_its_programs"})
        EXPECT_EQ(locks.count(name), 1u) << name << " is not among the build's tests";
    const std::set<std::string> first = locks["browser_app_1of8"];
    EXPECT_EQ(!first.empty(), fewJobs)
        << "with INKSHELF_TEST_JOBS " << (fewJobs ? "at most 3" : "above 3 or unset");
    for (const auto& [name, held] : locks)
        EXPECT_EQ(held, first) << name << " does not take the locks browser_app_1of8 takes";
}

} // namespace
