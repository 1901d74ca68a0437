// Advertising, cloud backup and restore, and cache housekeeping of the application delegate.
#include <array>
#include <utility>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/FullScreenAds.h"
#include "Classes/Model/CloudLibraryDocuments.h"
#include "Classes/Model/ComicBooksManager.h"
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
    // Per document, the archive an automatic restore of this run saved: the store may be filled again
    // while it still holds exactly that.
    std::array<std::optional<std::string>, 3> filledByRestore;
    // This run's one retry of the restore has started: a failure now is final.
    bool retryStarted = false;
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

namespace {

using Document = CloudLibraryDocuments::Document;

// The store's archive as saved now: what "unchanged since" compares, so a change made by any screen
// (each saves its store) counts whatever path it took.
std::optional<std::string> savedArchive(Document document) {
    auto store = CloudLibraryDocuments::store(document);
    store->flush();
    return store->getFileDate(CloudLibraryDocuments::info(document).fileName);
}

} // namespace

void AppDelegate::backupFileToIcloud() {
    auto& cloud = CloudDocumentStore::shared();
    if (!cloud.isAvailable()) return;
    auto& prefs = Preferences::standard();
    // A first-launch restore a kill interrupted: its documents are restored, not uploaded, this time.
    const int64_t pending = prefs.integerForKey(kCloudRestorePendingKey) & kEveryCloudDocument;
    // Stored inverted: NO means the automatic upload is on.
    bool automatic = !prefs.boolForKey(kUseIcloudKey);
    if (automatic && CheckNetworkReachability::checkLocalWiFi()) {
        for (const auto& doc : CloudLibraryDocuments::documents()) {
            if (CloudLibraryDocuments::store(doc.document)->countOfBooks() < 1 ||
                !prefs.boolForKey(doc.dirtyFlag) || (pending & (1 << static_cast<int>(doc.document))))
                continue;
            std::string whyNot;
            auto bytes = CloudLibraryDocuments::uploadBytes(doc.document, whyNot);
            // Nothing readable is sent: it would replace a good backup. The flag stays for the next launch.
            if (!bytes) {
                platform::log("cloud backup of %s skipped: %s", doc.fileName, whyNot.c_str());
                continue;
            }
            using Outcome = CloudLibraryDocuments::UploadOutcome;
            CloudLibraryDocuments::upload(
                doc.document, *bytes, CloudLibraryDocuments::UploadRule::Automatic,
                [doc, uploaded = *bytes](Outcome outcome, const std::string& error) {
                    // The cloud's newer copy stays; the flag too, so a later change here is uploaded.
                    if (outcome == Outcome::LeftNewer) {
                        platform::log("cloud backup of %s skipped: another device backed up a newer copy "
                                      "since this one last uploaded or restored it, and nothing changed here",
                                      doc.fileName);
                        return;
                    }
                    if (outcome == Outcome::Failed) {
                        platform::log("cloud backup of %s failed: %s", doc.fileName, error.c_str());
                        return;
                    }
                    // A change saved after the upload read the file is not in the cloud: keep its flag.
                    if (savedArchive(doc.document) != uploaded) return;
                    auto& prefs = Preferences::standard();
                    prefs.setBool(doc.dirtyFlag, false);
                    prefs.synchronize();
                });
        }
    }
    if (automatic && ComicBooksManager::shareBooksManager()->countOfBooks() == 0) {
        restoreFileFromIcloud();
        return;
    }
    for (size_t i = 0; i < CloudLibraryDocuments::documents().size(); ++i)
        if (pending & (int64_t{1} << i)) restoreDocument(i);
}

void AppDelegate::restoreFileFromIcloud() {
    for (size_t i = 0; i < CloudLibraryDocuments::documents().size(); ++i)
        restoreDocument(i);
}

void AppDelegate::restoreDocument(size_t index) {
    const auto& doc = CloudLibraryDocuments::documents()[index];
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    auto& cloud = CloudDocumentStore::shared();
    cloud.retrieve(doc.fileName, [this, alive, doc](const std::optional<std::string>& bytes,
                                                    const std::optional<std::string>&) {
        if (!alive.lock()) return;
        CloudDocumentStore::shared().documentState(
            doc.fileName, [this, alive, doc, bytes](unsigned state, const std::optional<std::string>& error) {
                if (!alive.lock()) return;
                // Any conflict bit counts, whatever other bits are set.
                if (error || (state & platform::CloudDocumentState::InConflict) || !bytes || bytes->empty()) {
                    restoreFailed(static_cast<size_t>(doc.document));
                    return;
                }
                restoreAutomatically(static_cast<size_t>(doc.document), *bytes);
            });
    });
}

void AppDelegate::restoreAutomatically(size_t index, const std::string& bytes) {
    const auto document = static_cast<Document>(index);
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    // An automatic restore only fills: a store the user has records in stays, unless this run's own
    // restore put them there and nothing changed them since. Asked again once the bytes are decoded.
    auto admit = [alive, index, document](std::string& whyNot) {
        auto state = alive.lock();
        if (!state) {
            whyNot = "the application has ended";
            return false;
        }
        const auto& filled = state->filledByRestore[index];
        if (CloudLibraryDocuments::store(document)->countOfBooks() > 0 &&
            (!filled || savedArchive(document) != *filled)) {
            whyNot = "the local store holds records";
            return false;
        }
        return true;
    };
    CloudLibraryDocuments::restore(
        document, bytes, CloudLibraryDocuments::RestoreRule::Automatic,
        [this, alive, index, document](CloudLibraryDocuments::RestoreOutcome outcome,
                                       const std::string& whyNot) {
            auto state = alive.lock();
            if (!state) return;
            switch (outcome) {
            case CloudLibraryDocuments::RestoreOutcome::Restored:
                state->filledByRestore[index] = savedArchive(document);
                restoreEnded(index);
                break;
            case CloudLibraryDocuments::RestoreOutcome::Kept:
                platform::log("cloud document %s not restored: %s",
                              CloudLibraryDocuments::info(document).fileName, whyNot.c_str());
                restoreEnded(index);
                break;
            case CloudLibraryDocuments::RestoreOutcome::Refused:
                // Cloud content comes from elsewhere: refused bytes count as no content, and the store stays.
                restoreFailed(index);
                break;
            }
        },
        admit);
}

void AppDelegate::restoreEnded(size_t index) {
    auto& prefs = Preferences::standard();
    const int64_t pending = prefs.integerForKey(kCloudRestorePendingKey);
    const int64_t bit = int64_t{1} << index;
    if (!(pending & bit)) return;
    if (pending & ~bit & kEveryCloudDocument)
        prefs.setInteger(kCloudRestorePendingKey, pending & ~bit);
    else
        prefs.removeObjectForKey(kCloudRestorePendingKey);
    prefs.synchronize();
}

void AppDelegate::restoreFailed(size_t index) {
    // Once this run's one retry has started a failure is final; before, the retry finishes the document.
    if (services().retryStarted) restoreEnded(index);
    retryRestoreFormIcloud();
}

void AppDelegate::retryRestoreFormIcloud() {
    if (retryRestoreFromIcloud()) return;
    setRetryRestoreFromIcloud(true);
    if (platform::ui::Device::current().systemMajorVersion() < 10) {
        services().retryStarted = true;
        restoreFileFromIcloud();
        return;
    }
    services();
    std::weak_ptr<ServicesState> alive = m_services;
    RunLoop::main().schedule(kRetryRestoreDelay, [this, alive] {
        if (auto state = alive.lock()) {
            state->retryStarted = true;
            restoreFileFromIcloud();
        }
    });
}

void AppDelegate::addiCloudFilesObserver() {
    auto& state = services();
    state.cloudMonitors.clear();
    std::weak_ptr<ServicesState> alive = m_services;
    using Handler = void (AppDelegate::*)(const platform::Notification&);
    static constexpr std::array<Handler, 3> handlers{&AppDelegate::resolveFavConflict,
                                                     &AppDelegate::resolveHisConflict,
                                                     &AppDelegate::resolveDownloadConflict};
    for (size_t i = 0; i < CloudLibraryDocuments::documents().size(); ++i) {
        Handler handler = handlers[i];
        // Only documents present now are watched; the store gives nothing for a missing one.
        auto monitor = CloudDocumentStore::shared().monitorState(
            CloudLibraryDocuments::documents()[i].fileName,
            [this, alive, handler](const platform::Notification& note) {
                if (alive.lock()) (this->*handler)(note);
            });
        if (monitor) state.cloudMonitors.push_back(std::move(monitor));
    }
}

void AppDelegate::removeiCloudFilesObserver() {
    if (m_services) m_services->cloudMonitors.clear();
}

void AppDelegate::resolveFavConflict(const platform::Notification&) {
    resolveConflictOf(CloudLibraryDocuments::info(Document::Favourites).fileName);
}

void AppDelegate::resolveHisConflict(const platform::Notification&) {
    resolveConflictOf(CloudLibraryDocuments::info(Document::History).fileName);
}

void AppDelegate::resolveDownloadConflict(const platform::Notification&) {
    resolveConflictOf(CloudLibraryDocuments::info(Document::Downloads).fileName);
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
