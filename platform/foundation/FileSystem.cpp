/*
 * File helpers built on POSIX calls: whole-file reads, atomic replacement through a temporary
 * file, folder creation, sizes, free space, removal confined to a root, safe name components and
 * setting damaged files aside. The temporary name encodes the writer's process id and a tag for
 * this machine and boot. removeStaleTemporaryFiles parses that name back to decide whether the
 * writer is gone. Two test overrides, free space and a write-failure byte limit, live in globals
 * behind one mutex. freeSpaceMiB and writeFileAtomically read them.
 */
#include "platform/foundation/FileSystem.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include "platform/foundation/Md5.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Guards both overrides; readers copy the value out under it and never hold it during I/O.
std::mutex g_overrideMutex;
std::optional<double> g_freeSpaceOverride;
std::optional<uint64_t> g_writeFailureAfter;

// The caller passes err captured right after the failing call, because later calls may overwrite
// errno. Example result: "cannot write /d/t: No space left on device".
std::string errnoText(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

// Closes on scope exit unless released; keeps every early return in the writer from leaking.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// Loops because write() may accept fewer bytes than asked, and retries on EINTR. With failAfter,
// each write is capped to end at that count, and the next pass fails with ENOSPC. For example, 10
// bytes with failAfter 4 writes 4 bytes, then fails. Empty input always succeeds, even with
// failAfter 0.
bool writeAll(int fd, std::string_view bytes, std::optional<uint64_t> failAfter) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        if (failAfter) {
            if (done >= *failAfter) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min<uint64_t>(chunk, *failAfter - done);
        }
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporaryPrefix = ".inkshelf-tmp-";
// Each half of the writer tag is this many leading hex digits of an MD5.
constexpr size_t kWriterTagHalf = 8;

// Gives at most the first 255 characters of the first line, with trailing whitespace (the newline)
// stripped. A missing or unreadable file gives an empty string.
std::string firstLineOf(const char* path) {
    std::string line;
    if (FILE* file = std::fopen(path, "re")) {
        char buffer[256] = {};
        if (std::fgets(buffer, sizeof buffer, file)) line = buffer;
        std::fclose(file);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// This machine and its current boot, 8 hex digits each. The machine is its id and its host name
// together: machines cloned from one image may share the id.
const std::string& writerTag() {
    // Computed once per process; C++ makes this static's initialisation thread-safe. Missing id
    // files still give a 16-digit tag, because the host name and an empty boot id are hashed all
    // the same.
    static const std::string tag = [] {
        std::string machine = firstLineOf("/etc/machine-id");
        if (machine.empty()) machine = firstLineOf("/var/lib/dbus/machine-id");
        char host[256] = {};
        // Passing one byte less than the buffer keeps a terminating NUL even when the name is
        // truncated.
        if (::gethostname(host, sizeof host - 1) == 0) machine += "/" + std::string(host);
        const std::string boot = firstLineOf("/proc/sys/kernel/random/boot_id");
        return md5Hex(machine).substr(0, kWriterTagHalf) + md5Hex(boot).substr(0, kWriterTagHalf);
    }();
    return tag;
}

std::string temporaryName() {
    return temporaryFileName(::getpid());
}

// At most 9 digits keeps the later std::stol and the cast to pid_t in range.
bool isDecimal(std::string_view digits, size_t maxDigits) {
    return !digits.empty() && digits.size() <= maxDigits &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isLowerHex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether `name` is the temporary file of a writer that can no longer rename it into place.
bool isStaleTemporaryName(std::string_view name, FolderSharing sharing) {
    // Example: "<prefix>1234@<16 hex>-5-987" splits into writer "1234@<16 hex>" and digits "1234".
    // The text after the first dash is not checked.
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
    const std::string_view rest = name.substr(kTemporaryPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view writer = rest.substr(0, dash);
    const size_t at = writer.find('@');
    // Without '@', substr(0, npos) takes the whole writer part as the process id.
    const std::string_view digits = writer.substr(0, at);
    if (!isDecimal(digits, 9)) return false;
    if (at == std::string_view::npos) {
        // An older build's name: a process id alone says nothing about another machine's writer.
        if (sharing == FolderSharing::SyncedBetweenMachines) return false;
    } else {
        const std::string_view tag = writer.substr(at + 1);
        if (tag.size() != 2 * kWriterTagHalf || !isLowerHex(tag)) return false;
        // A different machine half means another machine's writer, so the file is kept.
        if (tag.substr(0, kWriterTagHalf) != std::string_view(writerTag()).substr(0, kWriterTagHalf))
            return false;
        // Every writer of an earlier boot of this machine has ended, whatever runs under its id now.
        if (tag.substr(kWriterTagHalf) != std::string_view(writerTag()).substr(kWriterTagHalf)) return true;
    }
    // Reached for names without a tag on this machine's folders, or for a tag from this machine
    // and this boot.
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    // A writer still running (this process, or another on the same home) may yet rename its file.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Compares path elements, not characters. With root "/a/b", "/a/b/c" is inside, but "/a/bc",
// "/a/b" and "/a/b/" are not. The candidate must extend the root by at least one non-empty
// element.
bool isStrictlyInside(const fs::path& candidate, const fs::path& root) {
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c) {
        if (r->empty()) continue; // a trailing separator on the root
        if (c == candidate.end() || *c != *r) return false;
    }
    // A trailing separator on the candidate yields an empty element, which does not count as going
    // deeper.
    for (; c != candidate.end(); ++c)
        if (!c->empty()) return true;
    return false;
}

} // namespace

// fstat on the opened descriptor rejects folders and devices without a race against a rename.
// Reading continues to end of file, so the result may differ from st_size if the file changes
// meanwhile.
std::optional<std::string> readFile(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// The atomic counter separates calls within one process, across threads. The per-thread random
// part separates launches that get the same process id.
std::string temporaryFileName(int64_t writer) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // Hidden, short and independent of the target's name, so a long target name still fits.
    return std::string(kTemporaryPrefix) + std::to_string(writer) + "@" + writerTag() + "-" +
           std::to_string(counter++) + "-" + std::to_string(rng() % 1000000007ULL);
}

// levelsBelow 0 scans only `folder` itself, and each recursion lowers it by one. An iterator error
// ends the scan of that folder. Files that cannot be removed are left alone and not counted.
size_t removeStaleTemporaryFiles(const fs::path& folder, unsigned levelsBelow, FolderSharing sharing) {
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const auto type = it->symlink_status(entryError).type();
        // Links are never followed: a folder reached through one is not ours to sweep.
        if (type == fs::file_type::directory && levelsBelow > 0) {
            removed += removeStaleTemporaryFiles(it->path(), levelsBelow - 1, sharing);
            continue;
        }
        if (type != fs::file_type::regular || !isStaleTemporaryName(it->path().filename().string(), sharing))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

// Steps, in order: create an exclusive temporary file, copy the old mode, write, optionally fsync,
// close, rename over `path`, then optionally fsync the folder. Every failure before the rename
// unlinks the temporary file.
IoResult writeFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
    if (path.filename().empty()) return IoResult::failure("not a file path: " + path.string());
    fs::path folder = path.parent_path();
    // A bare file name writes its temporary file in the current folder, so the rename never
    // crosses file systems.
    if (folder.empty()) folder = ".";

    // Copied once so the whole write sees a single limit even if a test changes it meanwhile.
    std::optional<uint64_t> failAfter;
    {
        std::lock_guard lock(g_overrideMutex);
        failAfter = g_writeFailureAfter;
    }

    fs::path temp;
    int raw = -1;
    // O_EXCL never reuses an existing file. Only EEXIST retries with a fresh name, up to 100
    // times. Other errors, such as a missing folder or no permission, fail at once.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = folder / temporaryName();
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return IoResult::failure(errnoText("cannot create", temp, errno));
    }
    if (raw < 0) return IoResult::failure("cannot create a temporary file in " + folder.string());
    FileDescriptor fd(raw);

    auto fail = [&](const std::string& what, const fs::path& p) {
        // errno is saved before close and unlink can overwrite it.
        int err = errno;
        ::close(fd.release());
        ::unlink(temp.c_str());
        return IoResult::failure(errnoText(what, p, err));
    };

    // A replaced file keeps its permissions.
    struct stat old {};
    // stat follows links, so a link's target supplies the mode. An fchmod failure is ignored.
    // Otherwise the file keeps 0666 less the umask.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd.get(), old.st_mode & 07777);

    if (!writeAll(fd.get(), bytes, failAfter)) return fail("cannot write", temp);
    if (durability == Durability::Synced && ::fsync(fd.get()) != 0) return fail("cannot sync", temp);
    // Close errors are reported, and the temporary file is removed as for any other failure.
    if (::close(fd.release()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return IoResult::failure(errnoText("cannot close", temp, err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return IoResult::failure(errnoText("cannot replace", path, err));
    }
    if (durability == Durability::Unsynced) return {};
    // Make the rename itself durable; the data is already safe, so a failure here is not reported.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

// EEXIST counts as success only when the path is a folder (stat follows links, so a link to a
// folder counts too). The error always reports mkdir's errno.
IoResult createDirectory(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return IoResult::failure(errnoText("cannot create folder", path, err));
}

// Recurses up to the first existing ancestor, then creates folders on the way back down. For
// "a/b/c" with only "a" present, it makes "a/b" and then "a/b/c". The parent_path check stops at
// "/", whose parent is itself.
IoResult createDirectories(const fs::path& path) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        // An existing file in the way is reported as ENOTDIR under that path's name.
        return IoResult::failure(errnoText("cannot create folder", path, ENOTDIR));
    }
    if (path.has_parent_path() && path.parent_path() != path) {
        if (auto parent = createDirectories(path.parent_path()); !parent) return parent;
    }
    return createDirectory(path);
}

std::optional<double> freeSpaceMiB(const fs::path& path) {
    {
        std::lock_guard lock(g_overrideMutex);
        if (g_freeSpaceOverride) return g_freeSpaceOverride;
    }
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts the blocks available to unprivileged users. For example, 262144 blocks of
    // 4096 bytes give 1024.0 MiB.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / (1024.0 * 1024.0);
}

void setFreeSpaceOverrideMiB(std::optional<double> mib) {
    std::lock_guard lock(g_overrideMutex);
    g_freeSpaceOverride = mib;
}

void setWriteFailureAfterBytesForTesting(std::optional<uint64_t> bytes) {
    std::lock_guard lock(g_overrideMutex);
    g_writeFailureAfter = bytes;
}

uint64_t fileSize(const fs::path& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file gives the target's size.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// The starting path is checked with symlink_status, so a link there gives 0. The recursive
// iterator does not descend through folder links, skips unreadable folders, and stops at its first
// error. Entries whose size cannot be read are left out of the total.
uint64_t folderSize(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec) return 0;
    if (fs::is_regular_file(status)) return fileSize(path);
    if (!fs::is_directory(status)) return 0;

    uint64_t total = 0;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (it->symlink_status(entryError).type() == fs::file_type::regular) {
            auto size = it->file_size(entryError);
            if (!entryError) total += size;
        }
    }
    return total;
}

IoResult removeRecursivelyInside(const fs::path& target, const fs::path& root) {
    std::error_code ec;
    // The root is fully resolved, links included, so the comparison below uses its real location.
    fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec || root.empty()) return IoResult::failure("cannot resolve root " + root.string());

    // ".." is folded lexically here; the folders it leads through are resolved next.
    fs::path t = fs::absolute(target, ec).lexically_normal();
    if (ec || target.empty()) return IoResult::failure("cannot resolve " + target.string());
    // For example, "/r/x/" becomes "/r/x" with name "x".
    if (t.filename().empty()) t = t.parent_path(); // "dir/" names "dir"
    fs::path name = t.filename();
    // Rejects "/" (empty name) and names that would make the removal climb or hit the parent
    // itself.
    if (name.empty() || name == "." || name == "..")
        return IoResult::failure("refusing to remove " + target.string());

    // Resolve the folders leading to the target (a link among them must not carry us out of root), but
    // not the target itself: a link there is removed as a link.
    fs::path parent = fs::weakly_canonical(t.parent_path(), ec);
    if (ec) return IoResult::failure("cannot resolve " + target.string() + ": " + ec.message());
    fs::path resolved = parent / name;
    if (!isStrictlyInside(resolved, base))
        return IoResult::failure("refusing to remove " + target.string() + ": not inside " + root.string());

    // A missing target makes remove_all report nothing removed without an error, so it counts as
    // success.
    fs::remove_all(resolved, ec);
    if (ec) return IoResult::failure("cannot remove " + resolved.string() + ": " + ec.message());
    return {};
}

std::string safePathComponent(std::string_view name) {
    constexpr size_t kMaxNameBytes = 255;
    // The explicit length of 2 puts NUL in the set; a plain "/\0" literal would stop at the NUL.
    bool hostile = name.empty() || name == "." || name == ".." ||
                   name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
    if (hostile) return "_" + md5Hex(name);
    if (name.size() <= kMaxNameBytes) return std::string(name);

    // The digest is "_" plus 32 hex digits, 33 bytes, leaving keep = 222. A 300-byte ASCII name
    // becomes its first 222 bytes plus the digest: 255 bytes.
    std::string digest = "_" + md5Hex(name);
    size_t keep = kMaxNameBytes - digest.size();
    // Cut on a character boundary so the kept part stays valid UTF-8.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(name.substr(0, keep)) + digest;
}

std::optional<fs::path> setAsideDamaged(const fs::path& path, std::string* error) {
    std::error_code ec;
    fs::path aside = path.string() + ".damaged";
    // symlink_status counts even a dangling link as taken. With "x.damaged" and "x.damaged.1"
    // present, the file goes to "x.damaged.2".
    for (uint64_t n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = path.string() + ".damaged." + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    return aside;
}

} // namespace platform
