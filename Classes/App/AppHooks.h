#pragma once

#include <functional>
#include <optional>
#include <string>

// The calls the configuration fetch makes into the index databases, the tag list and side feeds, and
// the launch state. Those parts assign their operations here when they start; until then each entry
// logs that it was asked and does nothing, so the configuration works on its own. Assign on the main
// thread before the first configuration request; the entries are called on the main thread.
struct AppHooks final {
    AppHooks() = delete;

    // The update of the website's index database (may throw; the caller ignores what it throws).
    static std::function<void(const std::optional<std::string>& website)> updateIndexStore;
    // The full index build of the website in the language.
    static std::function<void(const std::optional<std::string>& lan,
                              const std::optional<std::string>& website)>
        requestIndexsJsonByLan;
    // The tag list of the website in use.
    static std::function<void()> requestComicTagsJson;
    // One side feed (take-down list, keywords); an absent link is ignored there.
    static std::function<void(const std::optional<std::string>& jlink)> requestJsonByJlink;
    // Whether the process runs in crash-safe mode.
    static std::function<bool()> isCrashSafeMode;
    // Sets the update-check busy flag.
    static std::function<void(bool busy)> setUpdateCheckBusy;

    // Puts every entry back to its logging default.
    static void reset();
};
