#pragma once

#include <filesystem>

namespace platform {

// The application's home folder and the platform folders below it. Each folder getter creates the
// folder (and its parents) when it is missing, so callers never have to.
class Sandbox final {
public:
    // An empty path drops an earlier setting and goes back to the environment's choice.
    static void setHome(const std::filesystem::path& home);
    // "--home DIR" (or "--home=DIR") when given, else INKSHELF_HOME, else $XDG_DATA_HOME/inkshelf,
    // else ~/.local/share/inkshelf.
    static std::filesystem::path home();

    static std::filesystem::path documents();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path preferences();
    static std::filesystem::path tmp();

    // Reads "--home DIR" from the command line; other arguments are left for their owners.
    static void configure(int argc, char** argv);
};

} // namespace platform
