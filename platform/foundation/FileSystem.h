#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The outcome of a file operation; `error` says what went wrong when `ok` is false.
struct IoResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }

    static IoResult failure(std::string text) { return IoResult{false, std::move(text)}; }
};

// The whole file, or nothing when it cannot be read (missing, a folder, no permission).
std::optional<std::string> readFile(const std::filesystem::path& path);

// Whether a write must survive a power loss (synced to the disk) or only be whole for readers.
enum class Durability { Synced, Unsynced };

// Writes to a temporary file in the same folder, syncs it (unless Unsynced: caches that can be lost)
// and renames it over `path`, so readers see either the old file or the new one, never a part. On
// failure the old file is untouched and the temporary file is gone.
IoResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             Durability durability = Durability::Synced);

// The name writeFileAtomically gives a temporary file of process `writer` on this machine in its
// current boot: ".inkshelf-tmp-<pid>@<8 hex digits of the machine><8 of the boot>-<n>-<random>". The
// writer's part tells a later launch whose file it is.
std::string temporaryFileName(int64_t writer);

// Whether other machines write in a folder: a sync tool carries their files (in flight, too) into it.
enum class FolderSharing { ThisMachine, SyncedBetweenMachines };

// Removes the temporary files writeFileAtomically left in `folder` (and its real subfolders, down to
// `levelsBelow` levels) when the process writing them ended before renaming them: a kill, a crash, a
// reboot. A running writer's files stay, and so does every file another machine's writer named, and
// every file that is not ours by its whole name. A name without its machine (an older build's) is
// judged by its process id alone, which only holds in a folder of this machine. Gives the count.
size_t removeStaleTemporaryFiles(const std::filesystem::path& folder, unsigned levelsBelow = 0,
                                 FolderSharing sharing = FolderSharing::ThisMachine);

// Makes one folder; its parent must exist. A folder already there counts as success.
IoResult createDirectory(const std::filesystem::path& path);
// Makes the folder and any missing parents; the error names the folder that could not be made and the
// system's reason ("Permission denied"), not the later write's "No such file or directory".
IoResult createDirectories(const std::filesystem::path& path);

// Space available to this user on the volume holding `path`, in MiB.
std::optional<double> freeSpaceMiB(const std::filesystem::path& path);
// Tests pin the free space (a full disk, say); nullopt measures the volume again.
void setFreeSpaceOverrideMiB(std::optional<double> mib);

// Total size of the regular files below `path` (links are not followed); 0 when missing.
uint64_t folderSize(const std::filesystem::path& path);
// Size of a regular file; 0 when missing or not a file.
uint64_t fileSize(const std::filesystem::path& path);

// Removes `target` and everything below it, but only when it lies strictly inside `root` once both
// are normalised and the folders leading to `target` are resolved; a link is removed as a link, never
// followed. A missing target is success.
IoResult removeRecursivelyInside(const std::filesystem::path& target, const std::filesystem::path& root);

// The one rule for turning a name from outside (website, comic, chapter, page id) into a single path
// component. Ordinary names, non-ASCII included, come back unchanged. A name that could leave its
// folder or is no valid file name (empty, ".", "..", holding "/" or NUL) becomes "_" and the MD5 of
// its bytes; one longer than 255 bytes is cut and given the MD5 of the whole. The mapping is stable
// and keeps distinct names distinct.
std::string safePathComponent(std::string_view name);

// Moves a file that cannot be read out of the way of the next save, to "<path>.damaged" or, when
// that is taken, "<path>.damaged.N": an earlier damaged copy is never overwritten. Gives the new path.
std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& path,
                                                     std::string* error = nullptr);

// Fault injection for tests: writes by writeFileAtomically fail (as a full disk would) once this many
// bytes have gone out. nullopt turns it off.
void setWriteFailureAfterBytesForTesting(std::optional<uint64_t> bytes);

} // namespace platform
