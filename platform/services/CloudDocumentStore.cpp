/*
 * Keeps named documents as files in a "Documents" folder under a configured root, with other
 * devices' versions either as numbered files in a per-name versions folder or as conflict copies
 * beside the document that match the configured patterns. Saves and reads go through descriptors
 * opened below the root without following links, and results reach completions by posting to the
 * main run loop. Monitors are held weakly per document name; an inotify thread reports folder
 * changes, which gather in a pending list until a settle timer fires on the main loop. Each
 * pending name's fingerprint is then compared with the last one told, so a change the store made
 * itself and already reported is not reported again. The watcher runs only while some monitor is
 * alive, and every public request is recorded by kind and name.
 */
#include "platform/services/CloudDocumentStore.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ServiceSettings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Error texts handed to completions; retrieve also reports kNoSuchDocument for a name that is a
// link or not a regular file.
constexpr const char* kNoSuchDocument = "no such document";
constexpr const char* kUnavailable = "the cloud store is not available";
constexpr const char* kBadName = "not a plain document name";

// Each completion and monitor handler below reaches its caller through this post, on the main run
// loop rather than on the calling or watcher thread.
void post(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
}

// Both write and search permission are needed to create entries; is_directory follows a link,
// unlike the lstat checks below.
bool isWritableFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// What a sync tool leaves in the folder is outside input: a link there could lead anywhere on the
// disk (or into /proc), so below the folder itself nothing is followed. These look at the entry itself.
bool isRealFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRealFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Missing, or a real folder.
bool isMissingOrRealFolder(const fs::path& path) {
    struct stat info {};
    // An lstat failure other than ENOENT, such as a permission error, counts as neither missing
    // nor a folder.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISDIR(info.st_mode);
}

// symlink_status, so a link to a regular file is not counted as one.
bool isRegularEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.symlink_status(ec).type() == fs::file_type::regular;
}

// Move-only owner of one descriptor; a failed open stores -1, so callers test get() < 0 once after
// opening.
class Descriptor final {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The held descriptor is closed before taking the other one, so reassignment never leaks it.
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    // The folder as a path that names this open folder, whatever is at its old path by now.
    fs::path path() const { return fs::path("/proc/self/fd") / std::to_string(m_fd); }

private:
    int m_fd;
};

// The folder `names` leads to below `base`, opened without following a link at any of them (`base`
// itself is the configured folder and may be one).
Descriptor openFolderBelow(const fs::path& base, std::initializer_list<std::string_view> names) {
    // Only `base` is opened following links; each name after it is opened relative to the previous
    // descriptor with O_NOFOLLOW. A failure at any step leaves -1 and skips the rest.
    Descriptor folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::string_view name : names) {
        if (folder.get() < 0) break;
        // openat runs before the assignment closes the parent, so the parent stays open for the
        // lookup.
        folder = Descriptor(::openat(folder.get(), std::string(name).c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// Why readRegularFile returned nothing; save treats Missing and NotAFile as nothing to keep, while
// retrieve maps each to its own error.
enum class ReadFailure { Missing, NotAFile, TooLarge, Unreadable };

// The regular file `name` in the open folder, when it holds at most `cap` bytes. The cap counts the
// bytes read, not what stat says: files under /proc claim a size of 0 and never end.
std::optional<std::string> readRegularFile(int folder, const std::string& name, uint64_t cap,
                                           ReadFailure& failure) {
    // Non-blocking, so a pipe left there does not hold the open; it is refused below anyway.
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        // O_NOFOLLOW on a final link fails with ELOOP, reported as NotAFile; any other open error
        // but ENOENT is Unreadable.
        failure = errno == ENOENT  ? ReadFailure::Missing
                  : errno == ELOOP ? ReadFailure::NotAFile
                                   : ReadFailure::Unreadable;
        return std::nullopt;
    }
    struct stat info {};
    // A folder, device or pipe that opened is refused here before anything is read.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = ReadFailure::NotAFile;
        return std::nullopt;
    }
    std::string bytes;
    // The reservation never exceeds the cap, whatever size stat reports.
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), cap)));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = ReadFailure::Unreadable;
            return std::nullopt;
        }
        if (n == 0) return bytes;
        // The cap is checked before appending each chunk: with a cap of 100000, a first 65536-byte
        // read fits and a second brings the total to 131072, so the read fails as TooLarge.
        if (bytes.size() + static_cast<size_t>(n) > cap) {
            failure = ReadFailure::TooLarge;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// "<name>.conflict-<UTC time>-<n>" for the first n from `n` on that is free in the open folder; `n`
// moves past it, so names taken in one go stay distinct.
std::string freeConflictName(int folder, const std::string& name, size_t& n) {
    // The stamp is taken once per call, so the loop varies only n: with "-1" and "-2" taken and n
    // at 1, it returns "<name>.conflict-<stamp>-3" and leaves n at 4.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string target;
    struct stat taken {};
    do {
        target = name + ".conflict-" + stamp + "-" + std::to_string(n++);
    } while (::fstatat(folder, target.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0);
    return target;
}

// Monitors outliving the shared store (static destruction) must not reach it.
std::atomic<bool> g_storeAlive{true};

// The name with fnmatch's special characters taken literally.
std::string literal(std::string_view text) {
    std::string out;
    for (char c : text) {
        // For example "a[1].txt" becomes "a\[1\].txt", so it matches only itself inside a pattern.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// expanded again.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

// Watches the store's folder and its "Documents" with inotify on a thread of its own, reporting the names
// that changed. Stops (and joins) when destroyed.
class CloudDocumentStore::FolderWatcher final {
public:
    using Report = std::function<void(const std::vector<std::string>& names, bool all)>;

    // Returns nullptr when inotify, the eventfd or the Documents watch cannot be set up; a failed
    // root watch alone still starts the thread.
    static std::unique_ptr<FolderWatcher> start(const fs::path& root, Report report) {
        std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(root, std::move(report)));
        if (watcher->m_inotify < 0 || watcher->m_wake < 0 || watcher->m_docsWatch < 0) {
            log("cloud folder %s not watched: %s", root.c_str(), std::strerror(errno));
            return nullptr;
        }
        // The thread holds a raw pointer to the watcher; the destructor joins it before any member
        // goes away.
        watcher->m_thread = std::thread([w = watcher.get()] { w->run(); });
        return watcher;
    }

    // The eventfd write wakes poll in run(), which returns on any wake readiness; the join comes
    // before closing the descriptors the thread polls.
    ~FolderWatcher() {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        if (m_inotify >= 0) ::close(m_inotify);
        if (m_wake >= 0) ::close(m_wake);
    }

    const fs::path& root() const { return m_root; }

private:
    static constexpr uint32_t kDocumentsMask =
        IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    // The root is watched only for entries appearing or going, to notice "Documents" itself being
    // made, replaced or removed; IN_ONLYDIR makes the watch fail unless the root is a folder.
    static constexpr uint32_t kRootMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

    FolderWatcher(fs::path root, Report report)
        : m_root(std::move(root)), m_report(std::move(report)),
          m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (m_inotify < 0) return;
        // Added before start() returns: a change right after a monitor is installed is seen.
        m_rootWatch = ::inotify_add_watch(m_inotify, m_root.c_str(), kRootMask);
        // IN_DONT_FOLLOW: when "Documents" is a link, the watch does not follow it.
        m_docsWatch = ::inotify_add_watch(m_inotify, (m_root / kDocumentsFolder).c_str(),
                                          kDocumentsMask | IN_DONT_FOLLOW);
    }

    void run() {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                log("cloud folder watch ended: %s", std::strerror(errno));
                return;
            }
            // The wake descriptor is tested first, so a stop request wins over pending folder
            // events.
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
            // With a non-blocking descriptor, a read with nothing ready returns -1 and the loop
            // goes back to poll.
            if (n <= 0) continue;
            std::vector<std::string> names;
            bool all = false;
            // Events have variable length: each header is followed by `len` name bytes, so the
            // cursor advances by both.
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                const std::string name = event->len ? std::string(event->name) : std::string();
                // An overflow means events were lost, so every watched document must be rechecked.
                if (event->mask & IN_Q_OVERFLOW) {
                    all = true;
                } else if (event->wd == m_docsWatch) {
                    // IN_IGNORED follows the watch's removal when "Documents" goes; the id is
                    // cleared so a reused id is not taken for it.
                    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                        all = true;
                        if (event->mask & IN_IGNORED) m_docsWatch = -1;
                    } else if (!name.empty()) {
                        names.push_back(name);
                    }
                } else if (event->wd == m_rootWatch && name == kDocumentsFolder) {
                    // "Documents" itself was made, replaced or taken away: watch the one there now.
                    all = true;
                    // A new "Documents" is watched afresh; the old id is kept when adding fails,
                    // and `all` makes every document be rechecked either way.
                    if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                        const int watch = ::inotify_add_watch(m_inotify, (m_root / kDocumentsFolder).c_str(),
                                                              kDocumentsMask | IN_DONT_FOLLOW);
                        if (watch >= 0) m_docsWatch = watch;
                    }
                }
            }
            // One report per read batch; a name can appear more than once in it.
            if (all || !names.empty()) m_report(names, all);
        }
    }

    fs::path m_root;
    Report m_report;
    int m_inotify = -1;
    int m_wake = -1;
    int m_rootWatch = -1;
    int m_docsWatch = -1; // the watcher's thread only, once started
    std::thread m_thread;
};

CloudDocumentMonitor::~CloudDocumentMonitor() {
    // The store is a function-local static, so a monitor destroyed after it during exit skips the
    // call.
    if (g_storeAlive.load()) CloudDocumentStore::shared().monitorDropped();
}

// The watcher is moved out under the lock and destroyed when this scope ends, after the lock is
// released, which joins its thread; the settle timer is not touched.
CloudDocumentStore::~CloudDocumentStore() {
    g_storeAlive = false;
    // The main loop may be gone already at exit: only the thread is stopped here.
    std::unique_ptr<FolderWatcher> watcher;
    {
        std::lock_guard lock(m_mutex);
        watcher = std::move(m_watcher);
    }
}

CloudDocumentStore& CloudDocumentStore::shared() {
    static CloudDocumentStore instance;
    return instance;
}

bool CloudDocumentStore::isValidDocumentName(std::string_view name) {
    // The limit counts bytes, not characters.
    if (name.empty() || name.size() > 255) return false;
    // Hidden names are the store's own (versions, temporary files).
    if (name.front() == '.') return false;
    // For example "notes.txt" passes, while ".notes", "a/b" and an empty name fail.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> CloudDocumentStore::root() const {
    {
        std::lock_guard lock(m_mutex);
        // Once set for testing, the override wins even when it holds no path, which leaves the
        // store with no root.
        if (m_testRoot) return m_rootOverride;
    }
    auto setting = ServiceSettings::value(kFolderSetting);
    if (!setting) return std::nullopt;
    fs::path path(*setting);
    // A relative setting gives no root, and whyUnavailable reports it separately.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

void CloudDocumentStore::setRootForTesting(std::optional<fs::path> root) {
    std::lock_guard lock(m_mutex);
    m_testRoot = true;
    m_rootOverride = std::move(root);
}

void CloudDocumentStore::setAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

std::optional<fs::path> CloudDocumentStore::documentsFolder() const {
    auto base = root();
    // Given only when "Documents" is a folder of its own, not a link or a file.
    if (!base || !isRealFolder(*base / kDocumentsFolder)) return std::nullopt;
    return *base / kDocumentsFolder;
}

std::optional<fs::path> CloudDocumentStore::versionsFolder(const std::string& name) const {
    auto base = root();
    if (!base) return std::nullopt;
    // Links anywhere on the way are not the store's: nothing there is listed, moved or removed.
    if (!isMissingOrRealFolder(*base / kVersionsFolder) ||
        !isMissingOrRealFolder(*base / kVersionsFolder / name))
        return std::nullopt;
    // The path is given even when these folders do not exist yet; only a link or non-folder along
    // the way yields nothing.
    return *base / kVersionsFolder / name;
}

bool CloudDocumentStore::isAvailable() const {
    return !whyUnavailable();
}

std::optional<std::string> CloudDocumentStore::whyUnavailable() const {
    {
        std::lock_guard lock(m_mutex);
        // Checked in order; the first failing condition is the one reported, so a switched-off
        // store reports only that.
        if (!m_available) return "the cloud store is switched off";
    }
    auto base = root();
    if (!base) {
        auto setting = ServiceSettings::value(kFolderSetting);
        if (setting)
            return std::string(kFolderSetting) + " is not an absolute path (" + *setting +
                   "), so there is no cloud folder: backup and restore are off";
        return std::string("no cloud folder is set: backup and restore need ") + kFolderSetting +
               " set to a folder";
    }
    std::error_code ec;
    if (!fs::exists(*base, ec))
        return "the cloud folder " + base->string() +
               " does not exist: backup and restore are off until it does";
    if (!fs::is_directory(*base, ec))
        return "the cloud folder " + base->string() + " is not a folder: backup and restore are off";
    if (!isWritableFolder(*base))
        return "the cloud folder " + base->string() + " cannot be written: backup and restore are off";
    fs::path docs = *base / kDocumentsFolder;
    // symlink_status, so a dangling "Documents" link is not taken as missing and made through;
    // creating the folder is a side effect of this check.
    if (!fs::exists(fs::symlink_status(docs, ec)) && !createDirectory(docs))
        return "the cloud folder's " + docs.string() + " cannot be made: backup and restore are off";
    // "Documents" a link: what the store writes would land wherever it points.
    if (!isRealFolder(docs)) {
        log("cloud folder refused: %s is not a folder of its own", docs.c_str());
        return "the cloud folder is refused: " + docs.string() + " is not a folder of its own";
    }
    if (!isWritableFolder(docs))
        return "the cloud folder's " + docs.string() + " cannot be written: backup and restore are off";
    return std::nullopt;
}

void CloudDocumentStore::record(std::string request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<std::string> CloudDocumentStore::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void CloudDocumentStore::saveAndClose(const std::string& name, std::string bytes, SaveCompletion completion) {
    // The request is recorded before any check, so refused saves are listed too.
    record("save " + name);
    std::optional<std::string> kept;
    // No lastSeen means no check for another device's version: whatever is there is overwritten,
    // and `kept` is not passed on.
    auto error = save(name, bytes, std::nullopt, UnseenVersion::KeepBeside, kept);
    if (completion)
        post([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void CloudDocumentStore::saveKeepingUnseen(const std::string& name, std::string bytes,
                                           const std::optional<std::string>& lastSeen,
                                           GuardedSaveCompletion completion, UnseenVersion unseen) {
    record("save " + name);
    std::optional<std::string> kept;
    // Wrapped into an engaged outer optional, so the check always runs; an empty lastSeen means
    // nothing was seen, and any differing readable version is treated as unseen.
    auto error = save(name, bytes, lastSeen, unseen, kept);
    if (completion)
        post([completion = std::move(completion), error = std::move(error), kept = std::move(kept)] {
            completion(error, kept);
        });
}

// Callers pass this hex digest of the bytes they last saw as lastSeen.
std::string CloudDocumentStore::digest(std::string_view bytes) {
    return md5Hex(bytes);
}

// The outer optional says whether to check for an unseen version; the inner one is the digest of
// what the caller last saw. On return, `kept` holds the name the unseen version was saved under.
std::optional<std::string> CloudDocumentStore::save(const std::string& name, const std::string& bytes,
                                                    const std::optional<std::optional<std::string>>& lastSeen,
                                                    UnseenVersion unseen, std::optional<std::string>& kept) {
    if (!isValidDocumentName(name)) return kBadName;
    if (!isAvailable()) return kUnavailable;
    {
        std::lock_guard lock(m_mutex);
        // A failure set by setSaveFailure is returned only after the name and availability checks
        // pass.
        if (m_saveFailure) return *m_saveFailure;
    }
    // Written through the open folder: "Documents" swapped for a link meanwhile does not redirect it.
    Descriptor docs = openFolderBelow(*root(), {kDocumentsFolder});
    if (docs.get() < 0) return kUnavailable;
    if (lastSeen) {
        ReadFailure failure = ReadFailure::Missing;
        // The current bytes count as seen when they equal the new bytes or their digest equals
        // lastSeen: current "A", new "B" and lastSeen digest of "A" is seen, so it is overwritten;
        // lastSeen of anything else keeps "A" aside.
        auto current = readRegularFile(docs.get(), name, kMaxDocumentBytes, failure);
        // A version that cannot be read cannot be told from one seen: it is kept too.
        const bool notSeen = current ? *current != bytes && (!*lastSeen || digest(*current) != **lastSeen)
                                     : failure == ReadFailure::TooLarge || failure == ReadFailure::Unreadable;
        // Only a version that could be read counts as newer: one that cannot is set aside as before.
        if (notSeen && current && unseen == UnseenVersion::LeaveCurrent) return kUnseenVersionLeftCurrent;
        if (notSeen) {
            size_t n = 1;
            const std::string target = freeConflictName(docs.get(), name, n);
            // A readable version is copied under the conflict name through the open folder's /proc
            // path; an unreadable one is renamed within the folder without being read.
            const bool moved = current
                                   ? static_cast<bool>(writeFileAtomically(docs.path() / target, *current))
                                   : ::renameat(docs.get(), name.c_str(), docs.get(), target.c_str()) == 0;
            if (!moved) {
                log("cloud save of %s refused: the version another device wrote could not be kept as %s",
                    name.c_str(), target.c_str());
                return "the version another device wrote could not be kept";
            }
            log("cloud document %s: the version another device wrote is kept as %s", name.c_str(),
                target.c_str());
            kept = target;
        }
    }
    // The new bytes go through the same open folder, so a link swapped in for "Documents" after
    // the open does not redirect them.
    IoResult written = writeFileAtomically(docs.path() / name, bytes);
    if (!written) {
        log("cloud save of %s failed: %s", name.c_str(), written.error.c_str());
        return written.error;
    }
    // Monitors hear of the save only when the write succeeded.
    notifyMonitors(name);
    return std::nullopt;
}

void CloudDocumentStore::retrieve(const std::string& name, RetrieveCompletion completion) {
    record("retrieve " + name);
    // With the store unavailable or no completion, nothing is posted: the caller gets no callback
    // at all.
    if (!isAvailable() || !completion) return;
    // finish moves the completion into the posted task, so each path below calls it once and
    // returns.
    auto finish = [&completion](std::optional<std::string> bytes, std::optional<std::string> error) {
        post([completion = std::move(completion), bytes = std::move(bytes), error = std::move(error)] {
            completion(bytes, error);
        });
    };
    if (!isValidDocumentName(name)) return finish(std::nullopt, kBadName);
    Descriptor docs = openFolderBelow(*root(), {kDocumentsFolder});
    if (docs.get() < 0) return finish(std::nullopt, kNoSuchDocument);
    ReadFailure failure = ReadFailure::Unreadable;
    auto bytes = readRegularFile(docs.get(), name, kMaxDocumentBytes, failure);
    if (bytes) return finish(std::move(bytes), std::nullopt);
    switch (failure) {
    case ReadFailure::Missing:
        return finish(std::nullopt, kNoSuchDocument);
    case ReadFailure::NotAFile:
        log("cloud document %s refused: a link or not a regular file", name.c_str());
        return finish(std::nullopt, kNoSuchDocument);
    case ReadFailure::TooLarge:
        log("cloud document %s refused: larger than %llu bytes", name.c_str(),
            static_cast<unsigned long long>(kMaxDocumentBytes));
        return finish(std::nullopt, "the document is too large");
    case ReadFailure::Unreadable:
        break;
    }
    finish(std::nullopt, "the document cannot be read");
}

// Returns 0 and leaves `exists` false unless the document is a regular file in a real "Documents";
// InConflict is set when any version exists, and bits set by setExtraStateBits are added.
unsigned CloudDocumentStore::stateOf(const std::string& name, bool& exists) const {
    exists = false;
    auto docs = documentsFolder();
    std::error_code ec;
    if (!docs || !isValidDocumentName(name) || !isRealFile(*docs / name)) return 0;
    exists = true;
    unsigned state = CloudDocumentState::Normal;
    if (!conflictVersions(name).empty()) state |= CloudDocumentState::InConflict;
    std::lock_guard lock(m_mutex);
    if (auto it = m_extraBits.find(name); it != m_extraBits.end()) state |= it->second;
    return state;
}

void CloudDocumentStore::documentState(const std::string& name, StateCompletion completion) {
    record("state " + name);
    if (!completion) return;
    bool exists = false;
    // When the store is unavailable, the completion gets state 0 and kNoSuchDocument.
    unsigned state = isAvailable() ? stateOf(name, exists) : 0;
    std::optional<std::string> error;
    if (!exists) error = kNoSuchDocument;
    post([completion = std::move(completion), state, error] { completion(state, error); });
}

std::shared_ptr<CloudDocumentMonitor>
CloudDocumentStore::monitorState(const std::string& name, std::function<void(const Notification&)> handler) {
    record("monitor " + name);
    bool exists = false;
    if (isAvailable()) stateOf(name, exists);
    // No monitor for a missing document, or when the store is unavailable: nullptr is returned and
    // no watcher starts.
    if (!exists) return nullptr;
    auto monitor = std::make_shared<CloudDocumentMonitor>(name, std::move(handler));
    // The current fingerprint becomes the baseline, so the state at install time is not reported
    // later as a change.
    auto seen = fingerprint(name);
    {
        std::lock_guard lock(m_mutex);
        auto& list = m_monitors[name];
        // Expired entries are pruned on each install, so the list does not grow with dropped
        // monitors.
        std::erase_if(list, [](const auto& weak) { return weak.expired(); });
        list.push_back(monitor);
        m_told[name] = std::move(seen);
    }
    // Starts the folder watcher if none is running for the current root.
    ensureWatcher();
    return monitor;
}

void CloudDocumentStore::notifyMonitors(const std::string& name) {
    std::vector<std::weak_ptr<CloudDocumentMonitor>> targets;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_monitors.find(name); it != m_monitors.end()) targets = it->second;
    }
    // Without live targets, m_told is not updated; monitorState sets it afresh when one is
    // installed.
    if (targets.empty()) return;
    // What the monitors now know: the watcher's echo of this change is not told again.
    auto seen = fingerprint(name);
    {
        std::lock_guard lock(m_mutex);
        m_told[name] = std::move(seen);
    }
    for (auto& weak : targets) {
        // One posted task per monitor; each holds only a weak reference.
        post([weak, name] {
            // A monitor dropped before its turn hears nothing.
            if (auto monitor = weak.lock(); monitor && monitor->m_handler)
                monitor->m_handler(
                    Notification{kStateChangedNotification, {{"name", Value(name)}}, std::nullopt});
        });
    }
}

void CloudDocumentStore::resolveConflict(const std::string& name) {
    record("resolve " + name);
    bool exists = false;
    stateOf(name, exists);
    if (!exists) return;
    // The current version stays the document; every other one is kept beside it under a name of its
    // own, so resolving never loses what another device wrote. Moved between the open folders, so a
    // folder swapped for a link meanwhile moves nothing out of (or into) another place.
    auto folder = versionsFolder(name);
    auto base = root();
    Descriptor docs = openFolderBelow(*base, {kDocumentsFolder});
    Descriptor versions = openFolderBelow(*base, {kVersionsFolder, name});
    // Without an openable "Documents", nothing is moved and no monitor is told.
    if (docs.get() < 0) return;
    const std::vector<fs::path> found = conflictVersions(name);
    size_t n = 1;
    bool kept = true;
    for (const auto& version : found) {
        // Numbered versions move out of the versions folder's descriptor and copies beside the
        // document are renamed within "Documents"; a missing versions descriptor skips its
        // entries.
        const int from = folder && version.parent_path() == *folder ? versions.get() : docs.get();
        if (from < 0) continue;
        // The shared counter keeps the targets distinct within one pass, and since isConflictCopy
        // rejects "<name>.conflict-" names, renamed copies no longer count as versions.
        const std::string target = freeConflictName(docs.get(), name, n);
        if (::renameat(from, version.filename().c_str(), docs.get(), target.c_str()) != 0) {
            kept = false;
            log("cloud conflict version %s of %s not kept: %s", version.filename().c_str(), name.c_str(),
                std::strerror(errno));
        } else {
            // Nothing is shown for a resolved conflict: the log says where the other version went.
            log("cloud document %s: conflict version %s kept as %s", name.c_str(), version.filename().c_str(),
                target.c_str());
        }
    }
    // Only an emptied folder goes (links in it are removed as links): a version that could not be moved
    // keeps the conflict.
    std::error_code ec;
    // Removed only when every move succeeded, so one version left behind keeps the document in
    // conflict.
    if (kept && folder) fs::remove_all(*folder, ec);
    notifyMonitors(name);
}

std::vector<fs::path> CloudDocumentStore::listFiles() const {
    std::vector<fs::path> files;
    auto docs = documentsFolder();
    std::error_code ec;
    if (!docs) return files;
    // Iteration stops at the first error, returning what was found so far; the result is sorted by
    // path.
    for (fs::directory_iterator it(*docs, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isValidDocumentName(name) || !isRegularEntry(*it)) continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t CloudDocumentStore::fileSize(const fs::path& path) {
    struct stat info {};
    // 0 for a missing entry, a link or anything but a regular file.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

IoResult CloudDocumentStore::deleteDocument(const std::string& name) {
    record("delete " + name);
    if (!isValidDocumentName(name)) return IoResult::failure(kBadName);
    auto docs = documentsFolder();
    if (!docs) return IoResult::failure(kUnavailable);
    std::error_code ec;
    // fs::remove reports no error for a missing file, so deleting an absent document succeeds and
    // still notifies monitors.
    fs::remove(*docs / name, ec);
    if (ec) return IoResult::failure(ec.message());
    // The versions folder's removal does not change the result.
    if (auto versions = versionsFolder(name)) fs::remove_all(*versions, ec);
    notifyMonitors(name);
    return {};
}

size_t CloudDocumentStore::removeStaleTemporaryFiles() {
    auto base = root();
    if (!base) return 0;
    // Through the open folder: "Documents" swapped for a link sweeps nothing elsewhere.
    Descriptor docs = openFolderBelow(*base, {kDocumentsFolder});
    if (docs.get() < 0) return 0;
    return platform::removeStaleTemporaryFiles(docs.path(), 0, FolderSharing::SyncedBetweenMachines);
}

void CloudDocumentStore::injectConflict(const std::string& name, std::string_view otherBytes) {
    auto folder = versionsFolder(name);
    if (!folder || !isValidDocumentName(name)) return;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    // The count includes copies beside the document: with one copy in "Documents" and none in the
    // versions folder, the first injected file is named "2".
    size_t next = conflictVersionCount(name) + 1;
    writeFileAtomically(*folder / std::to_string(next), otherBytes);
    notifyMonitors(name);
}

size_t CloudDocumentStore::conflictVersionCount(const std::string& name) const {
    return conflictVersions(name).size();
}

bool CloudDocumentStore::isConflictCopy(std::string_view fileName, std::string_view documentName) {
    if (!isValidDocumentName(fileName) || !isValidDocumentName(documentName) || fileName == documentName)
        return false;
    // The store's own kept versions never count again, whatever a pattern says.
    const std::string kept = std::string(documentName) + ".conflict-";
    // Names the store gave kept versions never match, so resolveConflict's renames end a conflict.
    if (fileName.substr(0, kept.size()) == kept) return false;
    // The stem runs to the last dot: "archive.tar.gz" gives stem "archive.tar" and ext ".gz",
    // while "README" gives stem "README" and an empty ext.
    const auto dot = documentName.rfind('.');
    const std::string stem = literal(documentName.substr(0, dot == 0 ? std::string_view::npos : dot));
    const std::string ext =
        dot == 0 || dot == std::string_view::npos ? std::string() : literal(documentName.substr(dot));
    const std::string patterns =
        ServiceSettings::value(kConflictPatternsSetting).value_or(kDefaultConflictPatterns);
    const std::string file(fileName);
    size_t start = 0;
    // Patterns are separated by '|'; "<=" also takes the piece after a trailing '|', which is
    // empty and skipped below.
    while (start <= patterns.size()) {
        size_t end = patterns.find('|', start);
        if (end == std::string::npos) end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        start = end + 1;
        // A pattern without {stem} would match copies of every document, so it is ignored.
        if (pattern.find("{stem}") == std::string::npos) continue;
        replaceAll(pattern, "{stem}", stem);
        replaceAll(pattern, "{ext}", ext);
        // A pattern "{stem}-copy*{ext}" for "report.txt" becomes "report-copy*.txt" and matches
        // "report-copy 2.txt"; FNM_PERIOD keeps wildcards from matching a leading dot.
        if (::fnmatch(pattern.c_str(), file.c_str(), FNM_PERIOD) == 0) return true;
    }
    return false;
}

std::vector<fs::path> CloudDocumentStore::conflictVersions(const std::string& name) const {
    std::vector<fs::path> versions;
    if (!isValidDocumentName(name)) return versions;
    std::error_code ec;
    // Two sources: non-hidden regular files in the document's versions folder, then regular files
    // in "Documents" that match the conflict patterns.
    if (auto folder = versionsFolder(name); folder && isRealFolder(*folder))
        for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().front() != '.' && isRegularEntry(*it))
                versions.push_back(it->path());
    ec.clear();
    if (auto docs = documentsFolder())
        for (fs::directory_iterator it(*docs, ec), end; !ec && it != end; it.increment(ec))
            if (isConflictCopy(it->path().filename().string(), name) && isRegularEntry(*it))
                versions.push_back(it->path());
    std::sort(versions.begin(), versions.end());
    return versions;
}

// The fields tellSettledChanges compares to decide whether monitors must hear of a change: the
// entry's own stat, its version list and its extra state bits.
CloudDocumentStore::Fingerprint CloudDocumentStore::fingerprint(const std::string& name) const {
    Fingerprint seen;
    auto docs = documentsFolder();
    struct stat info {};
    // lstat, so a link in place of the document is fingerprinted as the link itself.
    if (docs && isValidDocumentName(name) && ::lstat((*docs / name).c_str(), &info) == 0) {
        seen.exists = true;
        seen.size = static_cast<uint64_t>(info.st_size);
        // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007.
        seen.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        seen.inode = static_cast<uint64_t>(info.st_ino);
    }
    for (const auto& version : conflictVersions(name))
        seen.versions.push_back(version.string());
    std::lock_guard lock(m_mutex);
    if (auto it = m_extraBits.find(name); it != m_extraBits.end()) seen.extraBits = it->second;
    return seen;
}

void CloudDocumentStore::ensureWatcher() {
    auto base = root();
    if (!base) return;
    {
        std::lock_guard lock(m_mutex);
        // An existing watcher on the same root is kept; one on another root is stopped and
        // replaced.
        if (m_watcher && m_watcher->root() == *base) return;
    }
    stopWatcher();
    // A failed start leaves no watcher; the next monitorState tries again.
    auto watcher = FolderWatcher::start(
        *base, [this](const std::vector<std::string>& names, bool all) { folderChanged(names, all); });
    // A watcher that lost the race is destroyed, joining its thread, after the lock is released.
    std::unique_ptr<FolderWatcher> extra;
    {
        std::lock_guard lock(m_mutex);
        // Another thread may have started one meanwhile; one is enough.
        if (m_watcher)
            extra = std::move(watcher);
        else
            m_watcher = std::move(watcher);
    }
}

void CloudDocumentStore::stopWatcher() {
    std::unique_ptr<FolderWatcher> watcher;
    {
        std::lock_guard lock(m_mutex);
        watcher = std::move(m_watcher);
    }
    // Joined outside the lock: the watcher's thread takes it to report.
    watcher.reset();
    uint64_t timer = 0;
    {
        std::lock_guard lock(m_mutex);
        timer = std::exchange(m_settleTimer, 0);
        m_pending.clear();
    }
    // Pending changes are dropped together with their timer, so nothing is told for changes made
    // before the stop.
    if (timer) RunLoop::main().cancel(timer);
}

void CloudDocumentStore::monitorDropped() {
    bool anyAlive = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [name, list] : m_monitors) {
            // From a monitor's destructor its own weak entry is already expired, so it is pruned
            // here.
            std::erase_if(list, [](const auto& weak) { return weak.expired(); });
            anyAlive = anyAlive || !list.empty();
        }
    }
    // The watcher stops only when no name has a live monitor left.
    if (!anyAlive) stopWatcher();
}

// Runs on the watcher's thread; only names with a live monitor are considered, and `all` marks
// every one of them.
void CloudDocumentStore::folderChanged(const std::vector<std::string>& names, bool all) {
    std::vector<std::string> watched;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, list] : m_monitors)
            if (std::any_of(list.begin(), list.end(), [](const auto& weak) { return !weak.expired(); }))
                watched.push_back(name);
    }
    std::vector<std::string> hit;
    for (const auto& document : watched)
        if (all || std::any_of(names.begin(), names.end(), [&document](const std::string& name) {
                // A change to a matching conflict copy also marks its document.
                return name == document || isConflictCopy(name, document);
            }))
            hit.push_back(document);
    if (hit.empty()) return;
    uint64_t previous = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto& document : hit)
            if (std::find(m_pending.begin(), m_pending.end(), document) == m_pending.end())
                m_pending.push_back(document);
        previous = m_settleTimer;
        // Every change starts the quiet time again.
        m_settleTimer = RunLoop::main().schedule(kChangeSettleSeconds, [this] { tellSettledChanges(); });
    }
    // The old timer is cancelled after the lock is released; a timer that already fired finds
    // m_pending emptied.
    if (previous) RunLoop::main().cancel(previous);
}

void CloudDocumentStore::tellSettledChanges() {
    std::vector<std::string> pending;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock, so changes arriving during the checks start a new batch.
        pending.swap(m_pending);
        m_settleTimer = 0;
    }
    for (const auto& name : pending) {
        auto seen = fingerprint(name);
        bool changed = false;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_told.find(name);
            // A save's own change was stored in m_told by notifyMonitors, so the watcher's echo of
            // it finds an equal fingerprint and is not told again.
            changed = it == m_told.end() || !(it->second == seen);
        }
        if (changed) notifyMonitors(name);
    }
}

bool CloudDocumentStore::isWatchingFolder() const {
    std::lock_guard lock(m_mutex);
    return m_watcher != nullptr;
}

std::vector<std::string> CloudDocumentStore::pendingFolderChanges() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void CloudDocumentStore::setExtraStateBits(const std::string& name, unsigned bits) {
    {
        std::lock_guard lock(m_mutex);
        // Fingerprints include these bits, so monitors hear of a change made only here.
        m_extraBits[name] = bits;
    }
    notifyMonitors(name);
}

void CloudDocumentStore::setSaveFailure(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    // An empty value lets saves reach the folder again.
    m_saveFailure = std::move(error);
}

void CloudDocumentStore::notifyChanged(const std::string& name) {
    notifyMonitors(name);
}

void CloudDocumentStore::resetForTesting() {
    // Stopped before taking the lock, since stopping takes the lock itself and joins the watcher's
    // thread.
    stopWatcher();
    std::lock_guard lock(m_mutex);
    m_told.clear();
    m_pending.clear();
    m_rootOverride.reset();
    m_testRoot = false;
    m_available = true;
    m_saveFailure.reset();
    m_extraBits.clear();
    m_monitors.clear();
    m_requests.clear();
}

} // namespace platform
