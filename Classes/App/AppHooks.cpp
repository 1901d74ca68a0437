/*
 * Holds the hook entries and their logging defaults. reset() gives each entry a lambda that logs
 * its name and arguments, printing absent ones as "(nil)", and does nothing else; isCrashSafeMode
 * answers false. An initializer at namespace scope runs reset() during static initialization, so
 * every entry can be called before any part assigns its own. The entries are defined above that
 * initializer, so within this unit they are constructed before reset() assigns them.
 */
#include "Classes/App/AppHooks.h"

#include "platform/foundation/Log.h"

namespace {

std::string textOf(const std::optional<std::string>& value) {
    return value ? *value : "(nil)";
}

} // namespace

std::function<void(const std::optional<std::string>&)> AppHooks::updateIndexStore;
std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)>
    AppHooks::requestIndexsJsonByLan;
std::function<void()> AppHooks::requestComicTagsJson;
std::function<void(const std::optional<std::string>&)> AppHooks::requestJsonByJlink;
std::function<bool()> AppHooks::isCrashSafeMode;
std::function<void(bool)> AppHooks::setUpdateCheckBusy;

void AppHooks::reset() {
    updateIndexStore = [](const std::optional<std::string>& website) {
        platform::logLine("updateIndexStore not installed: " + textOf(website));
    };
    requestIndexsJsonByLan = [](const std::optional<std::string>& lan,
                                const std::optional<std::string>& website) {
        platform::logLine("requestIndexsJsonByLan not installed: " + textOf(lan) + " " + textOf(website));
    };
    requestComicTagsJson = [] { platform::logLine("requestComicTagsJson not installed"); };
    requestJsonByJlink = [](const std::optional<std::string>& jlink) {
        platform::logLine("requestJsonByJlink not installed: " + textOf(jlink));
    };
    // The default reports that crash-safe mode is off, so callers take the normal path until a
    // real test is assigned.
    isCrashSafeMode = [] { return false; };
    setUpdateCheckBusy = [](bool busy) {
        platform::logLine(std::string("setUpdateCheckBusy not installed: ") + (busy ? "YES" : "NO"));
    };
}

namespace {
// The defaults are in place before main() runs.
const bool g_installed = (AppHooks::reset(), true);
} // namespace
