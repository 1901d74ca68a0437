#pragma once
// The folder a harness that writes files works in: its own, under the temporary folder, removed when the
// harness ends. libFuzzer leaves with _Exit on a crash or a timeout, which runs no destructor, so the
// folders of earlier runs whose process is gone are removed when the next run starts.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzsupport {

class ScratchFolder final {
public:
    explicit ScratchFolder(const std::string& harness) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        const std::string prefix = "inkshelf-" + harness + "-";
        std::vector<fs::path> orphans;
        for (const auto& entry : fs::directory_iterator(temp, ec)) {
            const std::string leaf = entry.path().filename().string();
            if (!leaf.starts_with(prefix)) continue;
            const long pid = std::strtol(leaf.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                orphans.push_back(entry.path());
        }
        for (const auto& orphan : orphans)
            fs::remove_all(orphan, ec);
        m_path = temp / (prefix + std::to_string(::getpid()));
        fs::create_directories(m_path, ec);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Empties the folder: what a reader left beside its file (a damaged copy set aside, say) is gone
    // before the next input, so each input starts where a replay of it starts.
    void clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::filesystem::path m_path;
};

} // namespace fuzzsupport
