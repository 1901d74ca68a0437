#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"

namespace platform {

// A small on-disk response cache: one file per link, named by the MD5 of the link, holding the body
// as it arrived. Bounded by a disk capacity so that a long reading session cannot fill the disk.
class UrlCache final {
public:
    // Library/Caches/"URLCache" of the current sandbox home.
    static UrlCache& shared();
    // A cache in a fixed folder (created on first store).
    explicit UrlCache(std::filesystem::path directory);

    std::optional<std::string> cachedBody(const std::string& url) const;
    // Stores a body; one larger than a twentieth of the capacity is not kept (a success that stores nothing).
    IoResult storeBody(const std::string& url, std::string_view body);
    IoResult removeAllCachedResponses();
    // Removes the responses stored at or after the date (by their files' write times).
    IoResult removeCachedResponsesSinceDate(Date date);
    // Bytes held by the cache's files.
    uint64_t totalSize() const;

    uint64_t diskCapacity() const;
    void setDiskCapacity(uint64_t bytes);

    static constexpr uint64_t kDefaultDiskCapacity = 20ull << 20;
    static constexpr const char* kFolderName = "URLCache";

private:
    UrlCache() = default;
    std::filesystem::path directory() const;
    void evictOldestOverCapacity(const std::filesystem::path& folder, const std::filesystem::path& keep);
    void reindex(const std::filesystem::path& folder);

    std::optional<std::filesystem::path> m_directory; // unset: follows the sandbox
    mutable std::mutex m_mutex;
    uint64_t m_capacity = kDefaultDiskCapacity;
    // The sizes of the files of the folder last stored into, kept so that a store need not list the
    // folder; the folder is listed again whenever this total says the capacity is passed.
    std::optional<std::filesystem::path> m_indexedFolder;
    std::map<std::string, uint64_t> m_sizes;
    uint64_t m_indexedTotal = 0;
};

} // namespace platform
