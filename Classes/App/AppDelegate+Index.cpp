// Index databases (one SQLite file per website, written only on the serial index queue) and the
// new-chapter check over the favourites.
#include "Classes/App/AppDelegate.h"
#include "Classes/App/IndexNotifications.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/IndexStore.h"
#include "Classes/Model/NewChapterRule.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/StatusBarNotification.h"

namespace {

using IndexDatabase = AppDelegate::IndexDatabase;

constexpr const char* kOpenFailedLog = "%@ open failed";
constexpr const char* kUpdateOpenName = "update";
constexpr const char* kAlreadyBuiltLog = "%@ index already holds rows; full build skipped";
constexpr const char* kFeedFailedLog = "feed %@ not usable: %@";
constexpr const char* kEarlierFetchLog =
    "an earlier background fetch was still pending; completed with no data";
constexpr const char* kInitDbKey = "initDB";
constexpr const char* kCreateDbDoneKey = "createDBDone";
// A build or update that stored nothing says so: the index is as it was, and the next launch tries again.
constexpr const char* kCreateDbFailedKey = "createDBFailed";
constexpr const char* kUpdateToNotificationKey = "updateToNotification";
constexpr const char* kInfoStyle = "info";
constexpr const char* kSuccessStyle = "success";
constexpr const char* kErrorStyle = "error";
constexpr double kMessageBarSeconds = 3;

std::atomic<bool> g_busy{false};
// Index updates and check passes in flight. The busy flag is cleared when the last of them ends, so
// an update that is not the last of its pass (the configuration download's, say) still clears it.
std::mutex g_holdMutex;
int g_holds = 0;

void acquireBusyHold() {
    std::lock_guard lock(g_holdMutex);
    ++g_holds;
}

void releaseBusyHold() {
    std::lock_guard lock(g_holdMutex);
    if (g_holds > 0 && --g_holds == 0) g_busy = false;
}
std::atomic<int> g_deleteChunk{0};

std::mutex g_handlerMutex;
AppDelegate::FetchCompletionHandler g_fetchHandler;

std::mutex g_queueMutex;
std::shared_ptr<platform::DispatchQueue> g_serialQueue;

// A 2xx body that is not empty; an error page or a cut transfer gives nothing.
std::optional<std::string> fetchFeed(const std::string& link) {
    platform::HttpResponse response = platform::HttpClient::shared()->get(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), link));
    if (!response.ok()) {
        platform::log(kFeedFailedLog, link.c_str(),
                      response.error.empty() ? ("status " + std::to_string(response.status)).c_str()
                                             : response.error.c_str());
        return std::nullopt;
    }
    if (response.body.empty()) {
        platform::log(kFeedFailedLog, link.c_str(), "empty body");
        return std::nullopt;
    }
    return std::move(response.body);
}

void writeFeedCache(const std::string& link, const std::string& bytes) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    if (!path) return;
    if (auto result = platform::writeFileAtomically(*path, bytes); !result)
        platform::log("feed cache write failed: %@", result.error.c_str());
}

void showMessageBar(const std::string& key, const std::string& website, const char* style) {
    platform::dispatchMain([text = platform::localizedFormat(key, website), style] {
        platform::ui::StatusBarNotification::show(text, style, kMessageBarSeconds);
    });
}

// Stores the full index feed, streamed as every feed is; true once every row is committed.
bool storeFullIndex(const IndexDatabase& db, const std::string& link, const std::string& bytes) {
    switch (IndexStore::buildFromFeed(*db, bytes, [&] { writeFeedCache(link, bytes); })) {
    case IndexStore::BuildOutcome::Stored:
        return true;
    case IndexStore::BuildOutcome::Failed:
    case IndexStore::BuildOutcome::Refused:
        // A refusal is told once, by the reader's line saying why, as an update's is.
        return false;
    }
    return false;
}

// The names of the favourites of a website, read where the favourites are (the calling thread).
std::set<std::string> favouriteNames(const std::string& website) {
    std::set<std::string> names;
    for (const auto& item : ComicBooksManager::shareBooksManager()->comicBooksArray())
        if (item && item->website() == website && item->comicName()) names.insert(*item->comicName());
    return names;
}

// What the favourites' check reads of an update feed: the first row of each name it asks for, its
// latest chapter as the row gives it. Taken from the rows as they stream by, so no record of the whole
// feed is held.
class FavouriteRows final {
public:
    explicit FavouriteRows(std::set<std::string> names) : m_names(std::move(names)) {}

    void take(std::span<const IndexFeedReader::Row> run) {
        for (const auto& row : run) {
            const std::string* name = row.text(IndexFeedReader::Row::kName);
            if (!name || !m_names.contains(*name) || m_latest.contains(*name)) continue;
            const std::string* latest = row.text(IndexFeedReader::Row::kLatest);
            m_latest.emplace(*name, latest ? nlohmann::json(*latest) : nlohmann::json());
        }
    }

    // A feed record of those rows alone: latestChByComicName answers for them as the whole feed would.
    std::shared_ptr<IndexItemJson> record() const {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& [name, latest] : m_latest)
            rows.push_back({{"name", name}, {"latest", latest}});
        return std::make_shared<IndexItemJson>(rows.dump());
    }

private:
    const std::set<std::string> m_names;
    std::map<std::string, nlohmann::json> m_latest;
};

struct AppliedUpdate {
    // The feed record for the favourites' check; nothing when the bytes are no feed (or one refused).
    std::shared_ptr<IndexItemJson> json;
    // The index could not take the feed (or refused it): the person is told.
    bool failed = false;
};

// Applies an update feed's bytes to the website's index, streamed as every feed is.
AppliedUpdate applyUpdateFeed(const std::string& site, const std::string& bytes,
                              std::set<std::string> names) {
    FavouriteRows picked(std::move(names));
    // The update's connection is closed when this statement ends.
    const auto outcome =
        IndexStore::updateFromFeed(AppDelegate::initDB(site), bytes,
                                   [&](std::span<const IndexFeedReader::Row> run) { picked.take(run); });
    // A failed write gives its space back now, not when the file is next read.
    if (outcome != IndexStore::UpdateOutcome::Updated) IndexStore::rollBackFailedWrite(site);
    switch (outcome) {
    case IndexStore::UpdateOutcome::Updated:
    case IndexStore::UpdateOutcome::LeftAlone:
        return {picked.record(), false};
    case IndexStore::UpdateOutcome::OpenFailed:
        platform::log(kOpenFailedLog, kUpdateOpenName);
        return {picked.record(), true};
    case IndexStore::UpdateOutcome::DeleteFailed:
    case IndexStore::UpdateOutcome::InsertFailed:
        return {picked.record(), true};
    case IndexStore::UpdateOutcome::TooManyRows:
        return {nullptr, true};
    case IndexStore::UpdateOutcome::Refused:
        // No feed: as when none arrived.
        break;
    }
    return {};
}

AppDelegate::FetchCompletionHandler takeFetchHandler() {
    std::lock_guard lock(g_handlerMutex);
    return std::exchange(g_fetchHandler, nullptr);
}

// A pass with nothing to check completes at once, as the platform needs its handler called.
void completeEmptyPass(bool background) {
    acquireBusyHold();
    platform::dispatchMain([background] {
        if (background) {
            if (auto handler = takeFetchHandler()) handler(platform::BackgroundFetchResult::NoData);
        } else {
            // A finished check carries an object (an empty text); adds and removes post none.
            platform::NotificationCenter::defaultCenter().postWithObject(
                AppDelegate::kUpdatedLatestNotification, platform::Value(std::string()));
        }
        releaseBusyHold();
    });
}

// The update of the website in use stopped before its feed: when it alone stood for the pass, the
// pass completes here with no results. Either way the update's hold ends.
void completeStoppedUpdate(bool only, const std::string& website) {
    platform::dispatchMain([website, only] {
        if (only) AppDelegate::updateLatestInComicManagerByIndexJson(nullptr, website, false, true);
        releaseBusyHold();
    });
}

} // namespace

std::shared_ptr<platform::DispatchQueue> AppDelegate::serialQueue() {
    std::lock_guard lock(g_queueMutex);
    if (!g_serialQueue) g_serialQueue = platform::DispatchQueue::serial(kSerialQueueLabel);
    return g_serialQueue;
}

std::string AppDelegate::IndexStoreName(const std::string& website) {
    return IndexStore::fileName(website);
}

IndexDatabase AppDelegate::initDB(const std::optional<std::string>& website) {
    return IndexStore::open(website);
}

bool AppDelegate::tableExistInDB(const IndexDatabase& db) {
    return IndexStore::hasTable(db);
}

int AppDelegate::countItemsInDB(const IndexDatabase& db) {
    return IndexStore::count(db);
}

void AppDelegate::requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                         const std::optional<std::string>& website) {
    if (!website || website->empty()) {
        platform::logLine("full index build asked without a website");
        return;
    }
    const std::string site = *website;
    showMessageBar(kInitDbKey, site, kInfoStyle);
    auto configuration = sharedAppEntranceJson();
    std::optional<std::string> link =
        configuration && lan ? configuration->updateIndexJlinkByLan(*lan, site) : std::nullopt;

    serialQueue()->async([site, link] {
        IndexDatabase db = initDB(site);
        bool ready = false;
        // Builds queued back to back each see the table as it is at their turn; only the first fills it.
        if (db && countItemsInDB(db) > 0) {
            platform::log(kAlreadyBuiltLog, site.c_str());
            ready = true;
        } else if (db && link) {
            auto bytes = fetchFeed(*link);
            ready = bytes && storeFullIndex(db, *link, *bytes);
            db.reset();
            if (ready) {
                StaticParameters::saveIndexUpdateDateByWebsite(site);
                setDBVersionWhenCreated(site);
            } else {
                // A failed write gives its space back now, not when the file is next read.
                IndexStore::rollBackFailedWrite(site);
            }
        }
        if (ready)
            showMessageBar(kCreateDbDoneKey, site, kSuccessStyle);
        else
            showMessageBar(kCreateDbFailedKey, site, kErrorStyle);
        platform::NotificationCenter::defaultCenter().postWithObject(kIndexStoreBuiltNotification,
                                                                     platform::Value(site));
    });
}

bool AppDelegate::addComicItemsToIndexStoreWithIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                         IndexDatabase db) {
    return IndexStore::insertAll(db, json);
}

void AppDelegate::updateIndexStore(const std::optional<std::string>& website) {
    if (!website || website->empty()) return;
    const std::string site = *website;
    // The favourites belong to the main thread's store; read them here, not on the serial queue.
    const auto sources = validSourcesFromFav();
    const bool only = sources.size() == 1 && *sources.begin() == site;
    acquireBusyHold();

    IndexDatabase db = initDB(site);
    if (countItemsInDB(db) == 0) {
        db.reset();
        requestIndexsJsonByLan(StaticParameters::mangaLanguase(), site);
        completeStoppedUpdate(only, site);
        return;
    }
    if (checkIfReplaceIndexStore(site, db)) {
        completeStoppedUpdate(only, site);
        return;
    }
    db.reset();
    auto link = StaticParameters::getUpdateIndexJlinkByWebsite(site);
    if (!link) {
        completeStoppedUpdate(only, site);
        return;
    }

    serialQueue()->async([site, link = *link, only, names = favouriteNames(site)] {
        auto bytes = fetchFeed(link);
        // A connection of its own, opened on this queue, so a deletion queued here cannot slip between.
        // A failed update is told in the log only, as a good one is told by nothing; the index and its
        // update date stay as they were, so the next update covers these days again.
        const AppliedUpdate applied = bytes ? applyUpdateFeed(site, *bytes, names) : AppliedUpdate{};
        if (!applied.json) {
            completeStoppedUpdate(only, site);
            return;
        }
        platform::dispatchMain([json = applied.json, site, only] {
            updateLatestInComicManagerByIndexJson(json, site, false, only);
        });
        if (!applied.failed) StaticParameters::saveIndexUpdateDateByWebsite(site);
        // Behind the main step above, so the flag clears after the shelf has heard of the result.
        platform::dispatchMain([] { releaseBusyHold(); });
    });
}

bool AppDelegate::updateIndexStoreByUpdateIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                    IndexDatabase db) {
    const int chunk = g_deleteChunk.load();
    switch (IndexStore::update(db, json, chunk > 0 ? std::optional<int>(chunk) : std::nullopt)) {
    case IndexStore::UpdateOutcome::Updated:
    case IndexStore::UpdateOutcome::LeftAlone:
        return true;
    case IndexStore::UpdateOutcome::OpenFailed:
        platform::log(kOpenFailedLog, kUpdateOpenName);
        return false;
    case IndexStore::UpdateOutcome::DeleteFailed:
    case IndexStore::UpdateOutcome::InsertFailed:
    case IndexStore::UpdateOutcome::TooManyRows:
    case IndexStore::UpdateOutcome::Refused:
        return false;
    }
    return false;
}

std::string AppDelegate::DBVersionDefaults(const std::string& website) {
    return website + "_v";
}

void AppDelegate::setDBVersionWhenCreated(const std::string& website) {
    auto configuration = sharedAppEntranceJson();
    auto version = configuration ? configuration->versionIdByWebsite(website) : std::nullopt;
    if (!version) return;
    auto& preferences = platform::Preferences::standard();
    preferences.setString(DBVersionDefaults(website), *version);
    preferences.synchronize();
}

bool AppDelegate::checkIfReplaceIndexStore(const std::string& website, IndexDatabase& db) {
    auto configuration = sharedAppEntranceJson();
    auto version = configuration ? configuration->versionIdByWebsite(website) : std::nullopt;
    if (!version) return false;
    auto stored = platform::Preferences::standard().stringForKey(DBVersionDefaults(website));
    if (AppEntrance::floatValue(*version) <= AppEntrance::floatValue(stored.value_or(""))) return false;
    // The file goes only after this connection is closed.
    db.reset();
    reCreateIndexStore(website);
    return true;
}

void AppDelegate::reCreateIndexStore(const std::string& website) {
    auto lan = StaticParameters::mangaLanguase();
    // Behind every write queued so far, so no build is still writing into the file when it goes.
    serialQueue()->async([website, lan] {
        if (removeIndexStoreFile(website)) requestIndexsJsonByLan(lan, website);
    });
}

bool AppDelegate::removeIndexStoreFile(const std::string& website) {
    if (website.empty()) return false;
    bool removed = false;
    serialQueue()->sync([&] { removed = IndexStore::remove(website); });
    return removed;
}

void AppDelegate::handleSwitchIndexStore() {
    updateIndexStore(StaticParameters::websiteInUse());
}

std::set<std::string> AppDelegate::validSourcesFromFav() {
    std::set<std::string> valid;
    auto configuration = sharedAppEntranceJson();
    if (!configuration) return valid;
    const auto listed = configuration->websiteNamesAll();
    for (const auto& site : ComicBooksManager::shareBooksManager()->websitesContained())
        if (std::find(listed.begin(), listed.end(), site) != listed.end()) valid.insert(site);
    return valid;
}

void AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) {
    const auto sites = validSourcesFromFav();
    const auto inUse = StaticParameters::websiteInUse();
    const size_t total = sites.size();
    if (total == 0) {
        completeEmptyPass(background);
        return;
    }
    // Counted before anything is dispatched, so no website's step can see a count without it.
    auto handled = std::make_shared<std::atomic<size_t>>(0);
    std::vector<std::string> toCheck;
    for (const auto& site : sites) {
        if (!background && inUse == site)
            ++*handled; // its own update reports for it
        else
            toCheck.push_back(site);
    }
    if (!toCheck.empty()) acquireBusyHold(); // released by the step that completes the pass
    for (const auto& site : toCheck) {
        platform::dispatchGlobal([site, background, total, handled, names = favouriteNames(site)] {
            std::optional<std::string> bytes;
            if (auto link = StaticParameters::getUpdateIndexJlinkByWebsite(site)) bytes = fetchFeed(*link);
            serialQueue()->async([site, background, total, handled, names, bytes = std::move(bytes)] {
                // Taken here and passed on: the main steps run in this order, so the last is the one
                // that completes the pass.
                const size_t count = ++*handled;
                const AppliedUpdate applied = bytes ? applyUpdateFeed(site, *bytes, names) : AppliedUpdate{};
                platform::dispatchMain([json = applied.json, site, background, complete = count == total] {
                    updateLatestInComicManagerByIndexJson(json, site, background, complete);
                    if (complete) releaseBusyHold();
                });
            });
        });
    }
}

void AppDelegate::updateLatestInComicManagerByIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                        const std::string& website, bool backgroundFetch,
                                                        bool complete) {
    bool changed = false;
    std::optional<std::string> text;
    auto manager = ComicBooksManager::shareBooksManager();
    if (json) {
        const auto snapshot = manager->comicBooksArray();
        for (const auto& item : snapshot) {
            if (!item || item->website() != website || !item->comicName()) continue;
            auto latest = json->latestChByComicName(*item->comicName());
            if (!latest || !isNewLatestCh(latest, item->comicRecentUpdate())) continue;
            item->setComicRecentUpdate(latest);
            item->setHasNew(true);
            std::string line =
                platform::localizedFormat(kUpdateToNotificationKey, *item->comicName(), *latest);
            text = text ? *text + "," + line : website + ":" + line;
            changed = true;
        }
    }
    if (complete && !backgroundFetch)
        platform::NotificationCenter::defaultCenter().postWithObject(kUpdatedLatestNotification,
                                                                     platform::Value(std::string()));
    if (changed) {
        manager->saveBooks();
        if (text) createLocalNotification(*text);
    }
    if (complete && backgroundFetch) {
        if (auto handler = takeFetchHandler())
            handler(json ? platform::BackgroundFetchResult::NewData
                         : platform::BackgroundFetchResult::Failed);
    }
}

bool AppDelegate::isNewLatestCh(const std::optional<std::string>& newCh,
                                const std::optional<std::string>& oldCh) {
    return NewChapterRule::isNewLatestCh(newCh, oldCh);
}

void AppDelegate::createLocalNotification(const std::string& text) {
    platform::dispatchMain([text] {
        const bool muted = platform::Preferences::standard().boolForKey(kMuteLocalNotificationKey);
        platform::LocalNotifications::shared().presentNow(text, muted ? kMutedNotificationSound
                                                                      : kNotificationSound);
    });
}

void AppDelegate::refreshInShelf() {
    g_busy = true;
    // Held across both calls: an update that stops at once must not clear the flag of the pass.
    acquireBusyHold();
    updateIndexStore(StaticParameters::websiteInUse());
    updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
    releaseBusyHold();
}

bool AppDelegate::updateCheckBusy() {
    return g_busy;
}

void AppDelegate::setUpdateCheckBusy(bool busy) {
    g_busy = busy;
}

void AppDelegate::setFetchCompletionHandler(FetchCompletionHandler handler) {
    FetchCompletionHandler earlier;
    {
        std::lock_guard lock(g_handlerMutex);
        earlier = std::exchange(g_fetchHandler, std::move(handler));
    }
    if (earlier) {
        platform::logLine(kEarlierFetchLog);
        earlier(platform::BackgroundFetchResult::NoData);
    }
}

bool AppDelegate::hasFetchCompletionHandler() {
    std::lock_guard lock(g_handlerMutex);
    return static_cast<bool>(g_fetchHandler);
}

void AppDelegate::setIndexDeleteChunkSize(std::optional<int> names) {
    g_deleteChunk = names.value_or(0);
}

void AppDelegate::resetIndexState() {
    serialQueue()->waitAll();
    g_busy = false;
    {
        std::lock_guard lock(g_holdMutex);
        g_holds = 0;
    }
    g_deleteChunk = 0;
    std::lock_guard lock(g_handlerMutex);
    g_fetchHandler = nullptr;
}
