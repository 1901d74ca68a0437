#pragma once

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The process log: every line goes to stderr and, once a file is set, to the log file in the sandbox.
// The format is printf-style; "%@" (an object placeholder in the system's log formats) is read as "%s".
// Arguments are only ever substituted, never re-read as formats.
void log(const char* format, ...);
void logv(const char* format, va_list args);
// Writes the line exactly as given, without any formatting.
void logLine(const std::string& line);

class Log final {
public:
    static void setFile(const std::filesystem::path& path);
    static void setEchoToStderr(bool echo);

    // Collects every line logged while alive (for tests). Captures nest; each sees every line.
    class Capture final {
    public:
        Capture();
        // Also calls onLine with each line, on the thread that logs it and outside the log's lock (it may
        // wait for another thread that logs).
        explicit Capture(std::function<void(const std::string&)> onLine);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        std::vector<std::string> lines() const;
        bool contains(const std::string& needle) const;
        void clear();

        struct State;

    private:
        State* m_state;
    };
};

} // namespace platform
