#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The application's home folder and the platform folders below it. Each folder getter creates the
// folder (and its parents) when it is missing, so callers never have to.
class Sandbox final {
public:
    // An empty path drops an earlier setting and goes back to the environment's choice.
    static void setHome(const std::filesystem::path& home);
    // "--home DIR" (or "--home=DIR") when given, else INKSHELF_HOME, else $XDG_DATA_HOME/inkshelf (when
    // XDG_DATA_HOME is an absolute path), else ~/.local/share/inkshelf, where ~ is HOME or, without it, the
    // account's home directory in the system's user database. With none of them, "./.inkshelf" (a process
    // refuses that first).
    static std::filesystem::path home();
    // The home the settings and the environment name, or nothing when none does (no setting, no
    // INKSHELF_HOME or XDG_DATA_HOME, no HOME and no home for this account in the user database).
    static std::optional<std::filesystem::path> configuredHome();

    static std::filesystem::path documents();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path preferences();
    static std::filesystem::path tmp();

    // Reads "--home DIR" from the command line; other arguments are left for their owners.
    static void configure(int argc, char** argv);
};

} // namespace platform
