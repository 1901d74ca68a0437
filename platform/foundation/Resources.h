#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The one place that finds the application's bundled resources (the string table, the display's page):
// `relative` below the first of these folders that holds it:
//   $INKSHELF_SOURCE_DIR/resources   (tests, and a person running a build from elsewhere)
//   <the executable's folder>/resources
//   <the source tree this was built from>/resources
std::optional<std::filesystem::path> resourcePath(const std::filesystem::path& relative);

} // namespace platform
