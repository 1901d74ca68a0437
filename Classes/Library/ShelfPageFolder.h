#pragma once

#include <optional>
#include <string>

// The page images of a comic deleted from the shelf go with it unless the comic still has offline
// downloads. The folder is the one the file manager names for the comic, and it is removed only when
// it lies strictly inside the base folder.
namespace ShelfPageFolder {

enum class Outcome { Removed, KeptForDownloads, NotRemovable, NoNames };

// Blocking (file work): run it off the main thread.
Outcome removeIfUnused(const std::optional<std::string>& comicName,
                       const std::optional<std::string>& website);

// Whether `folder` resolves to a place strictly below `base` (never base itself or outside it).
bool isStrictlyInside(const std::string& folder, const std::string& base);

} // namespace ShelfPageFolder
