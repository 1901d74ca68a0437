#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileSystem.h"

extern char** environ;

// Waits for the condition, checking often; a generous limit keeps a broken run from hanging the suite.
inline bool eventually(const std::function<bool()>& condition, double limitSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The inkshelf program built beside the tests, run as a process of its own for an English user on a
// network that counts as Wi-Fi, whatever the machine running the test, with its stdout and stderr in
// files. A run still going when this goes is killed.
class RealProgram final {
public:
    // As root, Unprivileged runs it as the unprivileged account, since root writes wherever it likes.
    enum class Account { Same, Unprivileged };
    // The status of a run that could not drop to the unprivileged account.
    static constexpr int kCannotDropPrivileges = 126;

    static std::filesystem::path binary() {
        // The build puts the program at the top of the build folder, above tests/.
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "inkshelf";
    }

    // `environment`: "NAME=value" entries on top of the test's own (whose INKSHELF_ settings are left out).
    RealProgram(std::vector<std::string> args, const std::filesystem::path& folder,
                Account account = Account::Same, std::vector<std::string> environment = {})
        : m_out(folder / "stdout.txt"), m_err(folder / "stderr.txt") {
        const std::string program = binary().string();
        args.insert(args.begin(), program);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("INKSHELF_", 0) == 0 || entry.rfind("LANG", 0) == 0 || entry.rfind("LC_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("LANG=en_US.UTF-8");
        env.push_back("INKSHELF_NETWORK=wifi");
        for (auto& entry : environment)
            env.push_back(std::move(entry));
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool drop = account == Account::Unprivileged && ::geteuid() == 0;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here on. The child starts with the stop signals
            // deliverable whatever this process blocks.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(kCannotDropPrivileges);
            // It ends with the test however the test ends (a crash, ctest's limit): set after the drop,
            // which clears it, and checked once, since the test may have gone before it was set.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~RealProgram() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    bool running() {
        if (!started() || m_status) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
        return !m_status;
    }
    // The exit status once it has ended by itself; -1 for a signal.
    std::optional<int> exitStatus(double limitSeconds = 120) {
        eventually([&] { return !running(); }, limitSeconds);
        if (!m_status) return std::nullopt;
        return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
    }
    // SIGTERM, then the exit status once it has ended.
    std::optional<int> terminate() {
        ::kill(m_pid, SIGTERM);
        return exitStatus(60);
    }
    std::string out() const { return platform::readFile(m_out).value_or(""); }
    std::string err() const { return platform::readFile(m_err).value_or(""); }

private:
    static constexpr uid_t kNobody = 65534;

    std::filesystem::path m_out, m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};
