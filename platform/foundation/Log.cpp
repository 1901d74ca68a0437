/*
 * Sends log lines to stderr, an optional append-mode file and every live Capture. log and logv
 * turn "%@" into "%s" and format with vsnprintf, then hand the text to logLine. logLine does all
 * writing under the sink's mutex, and takes each capture's own mutex inside it. Capture callbacks
 * are copied out and called only after both locks are released. A Capture registers its State in
 * the sink when constructed and removes it before deleting it.
 */
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

namespace platform {

struct Log::Capture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    // Shared so logLine can keep the callback alive and call it after unlocking, even if the
    // Capture is destroyed meanwhile.
    std::shared_ptr<const std::function<void(const std::string&)>> onLine;
};

namespace {

struct Sink {
    std::mutex mutex;
    std::ofstream file;
    bool echo = true;
    // Owned by their Capture objects; an entry is present only while its Capture lives.
    std::vector<Log::Capture::State*> captures;
};

Sink& sink() {
    static Sink* s = new Sink; // never destroyed: logging may happen during static destruction
    return *s;
}

// "%@" is the object placeholder of the system's log formats; our arguments are C strings.
std::string translateFormat(const char* format) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        // A "%%" pair is copied whole, so "%%@" stays a literal percent followed by "@" rather
        // than becoming "%s".
        if (p[0] == '%' && p[1] == '%') {
            out += "%%";
            ++p;
        } else if (p[0] == '%' && p[1] == '@') {
            out += "%s";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

void logLine(const std::string& line) {
    Sink& s = sink();
    std::vector<std::shared_ptr<const std::function<void(const std::string&)>>> observers;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo) std::fprintf(stderr, "%s\n", line.c_str());
        if (s.file.is_open()) {
            s.file << line << '\n';
            s.file.flush();
        }
        for (auto* c : s.captures) {
            std::lock_guard l(c->mutex);
            c->lines.push_back(line);
            if (c->onLine) observers.push_back(c->onLine);
        }
    }
    // Runs without the sink lock, so a callback may itself log or wait for another thread that is
    // logging without deadlocking.
    for (const auto& observer : observers)
        (*observer)(line);
}

void logv(const char* format, va_list args) {
    std::string fmt = translateFormat(format);
    va_list copy;
    // The sizing call consumes a va_list, so it works on a copy and leaves args intact for the
    // second call.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
    va_end(copy);
    // On a formatting error the raw format is logged, without its arguments.
    if (n < 0) {
        logLine(format);
        return;
    }
    // One extra byte for the terminator vsnprintf writes; for n = 5 the buffer is 6 and is then
    // cut back to 5.
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), fmt.c_str(), args);
    line.resize(static_cast<size_t>(n));
    logLine(line);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

void Log::setFile(const std::filesystem::path& path) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    // An empty path only closes the file. Appending keeps earlier runs' lines, and if opening
    // fails, lines go only to stderr.
    if (!path.empty()) s.file.open(path, std::ios::app);
}

void Log::setEchoToStderr(bool echo) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.echo = echo;
}

Log::Capture::Capture() : Capture(nullptr) {}

Log::Capture::Capture(std::function<void(const std::string&)> onLine) : m_state(new State) {
    if (onLine)
        m_state->onLine = std::make_shared<const std::function<void(const std::string&)>>(std::move(onLine));
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(m_state);
}

Log::Capture::~Capture() {
    {
        Sink& s = sink();
        std::lock_guard lock(s.mutex);
        // Unregistered before the delete, so logLine never touches freed state; callbacks already
        // copied out may still run once.
        std::erase(s.captures, m_state);
    }
    delete m_state;
}

std::vector<std::string> Log::Capture::lines() const {
    std::lock_guard l(m_state->mutex);
    return m_state->lines;
}

bool Log::Capture::contains(const std::string& needle) const {
    std::lock_guard l(m_state->mutex);
    return std::any_of(m_state->lines.begin(), m_state->lines.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

void Log::Capture::clear() {
    std::lock_guard l(m_state->mutex);
    m_state->lines.clear();
}

} // namespace platform
