/*
 * Returns the first candidate resources folder, in the order below, under which `relative` exists.
 */
#include "platform/foundation/Resources.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

std::optional<fs::path> resourcePath(const fs::path& relative) {
    std::vector<fs::path> folders;
    if (const char* dir = std::getenv("INKSHELF_SOURCE_DIR"); dir && *dir)
        folders.push_back(fs::path(dir) / "resources");
    std::error_code ec;
    // Where /proc/self/exe cannot be read, the error code keeps this from throwing and the folder
    // is skipped; an error from exists likewise counts as absent.
    if (fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec)
        folders.push_back(exe.parent_path() / "resources");
#ifdef INKSHELF_SOURCE_DIR
    folders.push_back(fs::path(INKSHELF_SOURCE_DIR) / "resources");
#endif
    for (const auto& folder : folders)
        if (fs::exists(folder / relative, ec)) return folder / relative;
    return std::nullopt;
}

} // namespace platform
