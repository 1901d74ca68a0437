#pragma once

// The programs the runner's tests run: the faults program (support/faults) as ctest runs a part of it,
// and ctest with scripts/test-count over a build folder of parts made up for a test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace runner {

struct Finished {
    int status = -1;
    std::string output; // stdout and stderr together
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::filesystem::path testsFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

inline std::filesystem::path faultsProgram() {
    return testsFolder() / "test_runner_faults";
}

// A program started by start().
struct Started {
    pid_t pid = -1;
    std::filesystem::path out; // its stdout and stderr
};

// Starts `argv` with this process's environment but its test-part settings, and `environment` added (in
// place of what this process has under the same names), in `folder` (empty: here); with `ownGroup`, in a
// process group of its own, as a shell starts a job (Ctrl-C reaches the whole group).
inline Started start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const std::filesystem::path& folder = {}, bool ownGroup = false) {
    static int started = 0;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("runner-output-" + std::to_string(getpid()) + "-" + std::to_string(++started) + ".txt");
    std::vector<std::string> env;
    const auto setHere = [&](std::string_view entry) {
        for (const std::string& e : environment) {
            if (entry.substr(0, entry.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1))
                return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("INKSHELF_TEST_", 0) != 0 && !setHere(*e)) env.emplace_back(*e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<std::string> args = argv;
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (ownGroup) setpgid(0, 0);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (ownGroup) setpgid(child, child);
    return {child, out};
}

// Waits for a started program to end and returns what it printed. A program still running after five
// minutes, far past anything these tests run for, is killed, so a runner that never ends its part fails
// the test instead of hanging the suite.
inline Finished finish(const Started& started) {
    Finished finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (waitpid(started.pid, &finished.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, &finished.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finished.output = readFile(started.out);
    std::filesystem::remove(started.out);
    return finished;
}

inline Finished runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::filesystem::path& folder = {}) {
    return finish(start(argv, environment, folder));
}

// Runs the faults program with `environment` added, as ctest runs a part of it.
inline Finished runFaults(const std::vector<std::string>& environment,
                          const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{faultsProgram().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, environment);
}

inline bool exitedWith(const Finished& run, int code) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

inline bool hasLine(const std::string& output, const std::string& start) {
    return output.rfind(start, 0) == 0 || output.find("\n" + start) != std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksFound = true;
#else
constexpr bool kLeaksFound = false;
#endif

// A build folder whose ctest parts replay what a part printed and how its process ended (or name a
// program that is not there), run by ctest as scripts/test runs it and counted by scripts/test-count.
// Its tests/tests_faults is the faults program, which the count asks for the tests of a killed part.
class CountedBuild final {
public:
    enum class Ending { passed, failed, killed, skipped };

    CountedBuild() {
        std::string pattern = (std::filesystem::temp_directory_path() / "runner-build-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a build folder");
        m_folder = pattern;
        std::filesystem::create_directory(m_folder / "tests");
        std::filesystem::create_symlink(faultsProgram(), m_folder / "tests" / "tests_faults");
    }
    ~CountedBuild() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    CountedBuild(const CountedBuild&) = delete;
    CountedBuild& operator=(const CountedBuild&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

    // A part that prints `output` and ends as `ending` says.
    void replay(const std::string& name, const std::string& output, Ending ending) {
        std::ofstream(m_folder / (name + ".txt")) << output;
        const char* end = ending == Ending::passed    ? "exit 0"
                          : ending == Ending::failed  ? "exit 1"
                          : ending == Ending::skipped ? "exit 77"
                                                      : "kill -KILL $$";
        std::ofstream(m_folder / (name + ".sh")) << "cat '" << (m_folder / (name + ".txt")).string() << "'\n"
                                                 << end << "\n";
        m_tests += "add_test(" + name + " \"/bin/sh\" \"" + (m_folder / (name + ".sh")).string() + "\")\n";
        if (ending == Ending::skipped) {
            m_tests += "set_tests_properties(" + name + " PROPERTIES SKIP_RETURN_CODE 77)\n";
        }
    }
    // A part whose program is not in the build folder.
    void missing(const std::string& name) {
        m_tests += "add_test(" + name + " \"" + (m_folder / "tests" / name).string() + "\")\n";
    }
    void disabled(const std::string& name) {
        m_tests += "add_test(" + name + " \"/bin/true\")\nset_tests_properties(" + name +
                   " PROPERTIES DISABLED ON)\n";
    }

    // ctest's run of the parts, then scripts/test-count's output. `environment` goes to both (the count
    // lists a killed part's tests through its program, which takes GTEST_FILTER).
    std::string count(const std::vector<std::string>& environment = {}) const {
        std::ofstream(m_folder / "CTestTestfile.cmake") << m_tests;
        const char* ctest = std::getenv("INKSHELF_CTEST");
        const std::string results = (m_folder / "Testing" / "scripts-test-results.xml").string();
        runProgram({ctest != nullptr && *ctest != '\0' ? ctest : "ctest", "--output-junit", results,
                    "--test-output-size-passed", "100000000", "--test-output-size-failed", "100000000"},
                   environment, m_folder);
        const char* source = std::getenv("INKSHELF_SOURCE_DIR");
        if (source == nullptr) throw std::runtime_error("INKSHELF_SOURCE_DIR names the source tree");
        const std::string script = (std::filesystem::path(source) / "scripts" / "test-count").string();
        return runProgram({script, m_folder.string(), results}, environment).output;
    }

private:
    std::filesystem::path m_folder;
    std::string m_tests;
};

} // namespace runner
