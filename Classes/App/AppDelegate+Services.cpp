// Advertising, cloud backup and restore, and cache housekeeping of the application delegate.
#include <array>
#include <utility>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/FullScreenAds.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/CacheHousekeeping.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using platform::CloudDocumentStore;
using platform::Preferences;
using platform::RunLoop;

namespace {

// The library documents, in the order every operation treats them.
struct LibraryDocument {
    const char* name;
    const char* changedKey;
    const char* notification;
    std::shared_ptr<ComicBooksManager> (*store)();
};

const std::array<LibraryDocument, 3>& libraryDocuments() {
    static const std::array<LibraryDocument, 3> documents{{
        {ComicBooksManager::kFileName, AppDelegate::kFavoritesChangedKey,
         AppDelegate::kUpdatedLatestNotification, [] { return ComicBooksManager::shareBooksManager(); }},
        {ComicHistroyManager::kFileName, AppDelegate::kHistoryChangedKey,
         AppDelegate::kUpdateHisVcNotification,
         [] { return std::static_pointer_cast<ComicBooksManager>(ComicHistroyManager::shareHisManager()); }},
        {ComicDownloadedManager::kFileName, AppDelegate::kDownloadsChangedKey,
         AppDelegate::kDownloadManagerDataChangedNotification,
         [] {
             return std::static_pointer_cast<ComicBooksManager>(
                 ComicDownloadedManager::shareDownloadManager());
         }},
    }};
    return documents;
}

std::optional<std::string> fullAdType1() {
    auto config = AppDelegate::sharedAppEntranceJson();
    return config ? config->fullAdType1() : std::nullopt;
}

std::optional<std::string> fullAdType2() {
    auto config = AppDelegate::sharedAppEntranceJson();
    return config ? config->fullAdType2() : std::nullopt;
}

} // namespace

// State of these operations that lives as long as the delegate; call-backs hold it weakly, so one that
// arrives after the delegate is gone does nothing.
struct AppDelegate::ServicesState {
    std::vector<std::shared_ptr<platform::CloudDocumentMonitor>> cloudMonitors;
    std::shared_ptr<FullScreenAds> ads;
};

void AppDelegate::setFullScreenAds(std::shared_ptr<FullScreenAds> ads) {
    services().ads = std::move(ads);
}

std::shared_ptr<FullScreenAds> AppDelegate::fullScreenAds() const {
    return m_services ? m_services->ads : nullptr;
}

AppDelegate::ServicesState& AppDelegate::services() {
    if (!m_services) m_services = std::make_shared<ServicesState>();
    return *m_services;
}

// ---- Advertising ------------------------------------------------------------------------------------

void AppDelegate::initAds() {
    if (auto ads = fullScreenAds()) ads->startNetworks(kAdAppVolume);
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    RunLoop::main().schedule(kLoadInterstitial1Delay, [this, alive] {
        if (alive.lock()) loadInterstitial1();
    });
}

void AppDelegate::loadInterstitial1() {
    if (Common::isChinaMainLand() || !CheckNetworkReachability::checkNetWorkReachablity()) return;
    if (auto ads = fullScreenAds()) ads->loadFullByAdType(fullAdType1());
}

void AppDelegate::showFullScreen1() {
    auto root = window() ? window()->rootViewController() : nullptr;
    if (!root) {
        auto key = platform::ui::Application::shared().keyWindow();
        root = key ? key->rootViewController() : nullptr;
    }
    if (!root || root->presentedViewController()) return;
    if (auto ads = fullScreenAds()) ads->showFullScreenAdsByAdType(fullAdType1(), root.get());
}

void AppDelegate::showFullScreen1WithDelay() {
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    RunLoop::main().schedule(kShowFullScreen1Delay, [this, alive] {
        if (alive.lock()) showFullScreen1();
    });
}

void AppDelegate::showFullScreen2() {
    auto root = window() ? window()->rootViewController() : nullptr;
    if (!root) {
        auto key = platform::ui::Application::shared().keyWindow();
        root = key ? key->rootViewController() : nullptr;
    }
    if (!root || root->presentedViewController()) return;
    if (auto ads = fullScreenAds()) ads->showFullScreenAdsByAdType(fullAdType2(), root.get());
}

void AppDelegate::showFullScreen2WithDelay() {
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    RunLoop::main().schedule(kShowFullScreen2Delay, [this, alive] {
        if (alive.lock()) showFullScreen2();
    });
}

// ---- Cloud backup and restore -----------------------------------------------------------------------

void AppDelegate::backupFileToIcloud() {
    auto& cloud = CloudDocumentStore::shared();
    if (!cloud.isAvailable()) return;
    auto& prefs = Preferences::standard();
    // Stored inverted: NO means the automatic upload is on.
    bool automatic = !prefs.boolForKey(kUseIcloudKey);
    if (automatic && CheckNetworkReachability::checkLocalWiFi()) {
        for (const auto& doc : libraryDocuments()) {
            auto store = doc.store();
            if (store->countOfBooks() < 1 || !prefs.boolForKey(doc.changedKey)) continue;
            store->flush();
            auto bytes = store->getFileDate(doc.name);
            // A missing file would replace a good backup with nothing; the flag stays for the next launch.
            if (!bytes || bytes->empty()) {
                platform::log("cloud backup of %s skipped: the local archive is missing", doc.name);
                continue;
            }
            cloud.saveAndClose(
                doc.name, *bytes, [doc, uploaded = *bytes](const std::optional<std::string>& error) {
                    if (error) {
                        platform::log("cloud backup of %s failed: %s", doc.name, error->c_str());
                        return;
                    }
                    // A change saved after the upload read the file is not in the cloud: keep its flag.
                    auto store = doc.store();
                    store->flush();
                    if (store->getFileDate(doc.name) != uploaded) return;
                    auto& prefs = Preferences::standard();
                    prefs.setBool(doc.changedKey, false);
                    prefs.synchronize();
                });
        }
    }
    if (automatic && ComicBooksManager::shareBooksManager()->countOfBooks() == 0) restoreFileFromIcloud();
}

void AppDelegate::restoreFileFromIcloud() {
    for (size_t i = 0; i < libraryDocuments().size(); ++i)
        restoreDocument(i);
}

void AppDelegate::restoreDocument(size_t index) {
    const LibraryDocument& doc = libraryDocuments()[index];
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    auto& cloud = CloudDocumentStore::shared();
    cloud.retrieve(doc.name, [this, alive, doc](const std::optional<std::string>& bytes,
                                                const std::optional<std::string>&) {
        if (!alive.lock()) return;
        CloudDocumentStore::shared().documentState(
            doc.name, [this, alive, doc, bytes](unsigned state, const std::optional<std::string>& error) {
                if (!alive.lock()) return;
                // Any conflict bit counts, whatever other bits are set.
                if (error || (state & platform::CloudDocumentState::InConflict) || !bytes || bytes->empty()) {
                    retryRestoreFormIcloud();
                    return;
                }
                // Decoded off the main queue: cloud bytes come from elsewhere and may be large or hostile.
                platform::dispatchGlobal([this, alive, doc, bytes] {
                    auto decoded = doc.store()->loadBooksArrayFromData(*bytes);
                    platform::dispatchMain([this, alive, doc, decoded = std::move(decoded)]() mutable {
                        if (!alive.lock()) return;
                        // Only a readable library archive may replace the store, or the next save would
                        // overwrite the local library with nothing.
                        if (!decoded) {
                            platform::log("cloud document %s is no library archive; the local one is kept",
                                          doc.name);
                            retryRestoreFormIcloud();
                            return;
                        }
                        auto store = doc.store();
                        store->setComicBooksArray(std::move(*decoded));
                        if (auto downloads = std::dynamic_pointer_cast<ComicDownloadedManager>(store))
                            downloads->resetAfterRestore();
                        platform::NotificationCenter::defaultCenter().post(doc.notification);
                    });
                });
            });
    });
}

void AppDelegate::retryRestoreFormIcloud() {
    if (retryRestoreFromIcloud()) return;
    setRetryRestoreFromIcloud(true);
    if (platform::ui::Device::current().systemMajorVersion() < 10) {
        restoreFileFromIcloud();
        return;
    }
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    RunLoop::main().schedule(kRetryRestoreDelay, [this, alive] {
        if (alive.lock()) restoreFileFromIcloud();
    });
}

void AppDelegate::addiCloudFilesObserver() {
    auto& state = services();
    state.cloudMonitors.clear();
    std::weak_ptr<ServicesState> alive = m_services;
    for (const auto& doc : libraryDocuments()) {
        std::string name = doc.name;
        auto monitor = CloudDocumentStore::shared().monitorState(
            name, [this, alive, name](const platform::Notification&) {
                if (alive.lock()) resolveConflictOf(name);
            });
        if (monitor) state.cloudMonitors.push_back(std::move(monitor));
    }
}

void AppDelegate::removeiCloudFilesObserver() {
    if (m_services) m_services->cloudMonitors.clear();
}

void AppDelegate::resolveConflictOf(const std::string& documentName) {
    CloudDocumentStore::shared().documentState(
        documentName, [documentName](unsigned state, const std::optional<std::string>& error) {
            // The current version wins; the store in memory is left as it is.
            if (!error && (state & platform::CloudDocumentState::InConflict))
                CloudDocumentStore::shared().resolveConflict(documentName);
        });
}

// ---- Cache housekeeping -----------------------------------------------------------------------------

void AppDelegate::clearCacheInBackgournd() {
    platform::dispatchGlobal(platform::QueuePriority::Default,
                             [] { platform::CacheHousekeeping::shared().run(); });
}
