/*
 * Keeps one shared reading-history manager and orders and trims its list. The instance lives in a
 * global guarded by g_sharedMutex: the first caller creates it, force-init replaces it, and the
 * test reset detaches it. Sorting and trimming run on the main thread under m_lock. Trimming stops
 * at the first old or undated record, so it relies on the newest-first order that sortHisArray
 * leaves.
 */
#include "Classes/Model/ComicHistroyManager.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

namespace {

constexpr double kSecondsPerDay = 86400;

std::mutex g_sharedMutex;
std::shared_ptr<ComicHistroyManager> g_shared;

} // namespace

// Every caller gets the same instance, because creation happens under the lock and only when none
// exists yet.
std::shared_ptr<ComicHistroyManager> ComicHistroyManager::shareHisManager() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) g_shared = std::make_shared<ComicHistroyManager>();
    return g_shared;
}

std::shared_ptr<ComicHistroyManager> ComicHistroyManager::shareHisManagerForceInit() {
    // The new manager is built before the lock is taken, so its constructor runs outside it.
    // Anyone still holding the previous instance keeps it alive.
    auto fresh = std::make_shared<ComicHistroyManager>();
    std::lock_guard lock(g_sharedMutex);
    g_shared = fresh;
    return fresh;
}

void ComicHistroyManager::resetSharedForTesting() {
    std::shared_ptr<ComicHistroyManager> old;
    {
        std::lock_guard lock(g_sharedMutex);
        old.swap(g_shared);
    }
    // The old instance is flushed only after the lock is released, so the flush never holds
    // g_sharedMutex.
    if (old) old->flush();
}

ComicHistroyManager::ComicHistroyManager() : ComicBooksManager(kFileName, LoadRule::KeepAll) {}

void ComicHistroyManager::sortHisArray() {
    requireMainThread("sortHisArray");
    std::lock_guard lock(m_lock);
    // Null items count as undated. stable_sort keeps equal dates, and undated records, in their
    // current order. For example, dates 5, none and 9 sort to 9, 5, none.
    std::stable_sort(m_comicBooksArray.begin(), m_comicBooksArray.end(), [](const Item& a, const Item& b) {
        const auto& da = a ? a->readedDate() : std::nullopt;
        const auto& db = b ? b->readedDate() : std::nullopt;
        if (da && db) return *da > *db;
        return da.has_value() && !db.has_value();
    });
}

void ComicHistroyManager::deleteAllHistroyInfos() {
    // Through the save queue, so a save asked for earlier cannot bring the file back afterwards.
    enqueueFileTask([path = filePath()] {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) platform::log("%s: cannot delete: %s", kFileName, ec.message().c_str());
    });
}

void ComicHistroyManager::deleteItemsExceptRecentDays(int32_t days) {
    requireMainThread("deleteItemsExceptRecentDays");
    platform::Date now = platform::Clock::shared().date();
    // For days = 7 the limit is 604800 seconds. Because the comparison is ">", a record read
    // exactly 604800 seconds ago is kept.
    double limit = static_cast<double>(days) * kSecondsPerDay;
    std::lock_guard lock(m_lock);
    size_t kept = 0;
    for (const auto& item : m_comicBooksArray) {
        if (!item || !item->readedDate() || now.timeIntervalSince(*item->readedDate()) > limit) break;
        ++kept;
    }
    // If nothing was dropped, nothing is saved.
    if (kept >= m_comicBooksArray.size()) return;
    m_comicBooksArray =
        Items(m_comicBooksArray.begin(), m_comicBooksArray.begin() + static_cast<ptrdiff_t>(kept));
    saveBooks();
}
