/*
 * A disk cache of response bodies, one file per URL, named by md5Hex of the URL. The files live in
 * a given folder or in the sandbox's Caches folder. One mutex serialises every operation.
 * storeBody keeps an in-memory size index for the folder it last scanned and updates it per write.
 * When the total passes capacity, the oldest files by write time are deleted and the index is
 * rebuilt from disk. The removal methods drop the index, so the next store rescans.
 */
#include "platform/foundation/UrlCache.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "platform/foundation/Md5.h"
#include "platform/foundation/Sandbox.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Entry {
    fs::path path;
    fs::file_time_type written;
    uint64_t size = 0;
};

// Non-regular files and entries whose time or size cannot be read are skipped. An error opening or
// iterating the folder ends the listing with what was gathered, which is empty for a missing
// folder.
std::vector<Entry> entriesOf(const fs::path& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        Entry entry{it->path(), it->last_write_time(statError), it->file_size(statError)};
        if (!statError) entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

UrlCache& UrlCache::shared() {
    static UrlCache* cache = new UrlCache(); // never destroyed: used from worker threads up to exit
    return *cache;
}

UrlCache::UrlCache(fs::path directory) : m_directory(std::move(directory)) {}

// Evaluated on each call. Sandbox::caches() creates the Caches folder as a side effect.
fs::path UrlCache::directory() const {
    return m_directory ? *m_directory : Sandbox::caches() / kFolderName;
}

std::optional<std::string> UrlCache::cachedBody(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    // The name comes from the exact URL string, so URLs differing only in case or query order are
    // separate entries.
    return readFile(directory() / md5Hex(url));
}

IoResult UrlCache::storeBody(const std::string& url, std::string_view body) {
    std::lock_guard lock(m_mutex);
    // Bodies over a twentieth of capacity are not stored: with 100 MB, anything over 5 MB returns
    // a default IoResult without writing.
    if (body.size() > m_capacity / 20) return {};
    const fs::path folder = directory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return {false, "cannot create " + folder.string() + ": " + ec.message()};
    const fs::path file = folder / md5Hex(url);
    // An entry lost in a power cut is only fetched again: no sync.
    IoResult written = writeFileAtomically(file, body, Durability::Unsynced);
    if (!written) return written;
    // On the first store, after a removal reset, or when the folder moved, a full rescan runs; it
    // already counts the file just written.
    if (m_indexedFolder != folder) {
        reindex(folder);
    } else {
        // operator[] starts a new name at 0, so a replacement swaps sizes: a total of 900 with an
        // old 100 and a new 150 becomes 950.
        uint64_t& size = m_sizes[file.filename().string()];
        m_indexedTotal = m_indexedTotal - size + body.size();
        size = body.size();
    }
    if (m_indexedTotal > m_capacity) {
        // Rebuilt from disk afterwards so the index reflects what was actually removed.
        evictOldestOverCapacity(folder, file);
        reindex(folder);
    }
    return written;
}

void UrlCache::reindex(const fs::path& folder) {
    m_indexedFolder = folder;
    m_sizes.clear();
    m_indexedTotal = 0;
    for (const Entry& e : entriesOf(folder)) {
        m_sizes[e.path.filename().string()] = e.size;
        m_indexedTotal += e.size;
    }
}

// Sums sizes from disk, not from the index, then deletes oldest-first until at or under capacity.
// A failed removal does not lower the total. If only `keep` is left, the folder stays over
// capacity.
void UrlCache::evictOldestOverCapacity(const fs::path& folder, const fs::path& keep) {
    std::vector<Entry> entries = entriesOf(folder);
    uint64_t total = 0;
    for (const Entry& e : entries)
        total += e.size;
    if (total <= m_capacity) return;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.written < b.written; });
    for (const Entry& e : entries) {
        if (total <= m_capacity) break;
        // File times are coarse: the entry just written may tie with old ones, and must stay.
        if (e.path == keep) continue;
        std::error_code ec;
        if (fs::remove(e.path, ec)) total -= e.size;
    }
}

IoResult UrlCache::removeAllCachedResponses() {
    std::lock_guard lock(m_mutex);
    // Resetting forces the next storeBody to rescan the folder.
    m_indexedFolder.reset();
    IoResult result;
    for (const Entry& e : entriesOf(directory())) {
        std::error_code ec;
        fs::remove(e.path, ec);
        // Removal carries on after a failure; only the first error is reported.
        if (ec && result.ok) result = {false, "cannot remove " + e.path.string() + ": " + ec.message()};
    }
    return result;
}

// The date becomes an age that is subtracted from the file clock's now. A date 60 seconds ago
// removes files written within the last 60 seconds.
IoResult UrlCache::removeCachedResponsesSinceDate(Date date) {
    // File times and dates meet on the system clock's scale.
    const auto since = fs::file_time_type::clock::now() -
                       std::chrono::duration_cast<fs::file_time_type::duration>(
                           std::chrono::duration<double>(Date::systemNow().timeIntervalSince(date)));
    std::lock_guard lock(m_mutex);
    m_indexedFolder.reset();
    IoResult result;
    for (const Entry& e : entriesOf(directory())) {
        if (e.written < since) continue;
        std::error_code ec;
        fs::remove(e.path, ec);
        if (ec && result.ok) result = {false, "cannot remove " + e.path.string() + ": " + ec.message()};
    }
    return result;
}

// Scans the disk on each call rather than trusting the index.
uint64_t UrlCache::totalSize() const {
    std::lock_guard lock(m_mutex);
    uint64_t total = 0;
    for (const Entry& e : entriesOf(directory()))
        total += e.size;
    return total;
}

uint64_t UrlCache::diskCapacity() const {
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void UrlCache::setDiskCapacity(uint64_t bytes) {
    std::lock_guard lock(m_mutex);
    // The new capacity is applied on the next storeBody; lowering it evicts nothing now.
    m_capacity = bytes;
}

} // namespace platform
