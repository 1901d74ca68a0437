/*
 * Moves the three library stores (favourites, history, downloads) to and from cloud documents as
 * keyed archives. Each document's file name, notifications, messages and preference key sit in
 * kDocuments, indexed by the Document value. acceptedArchive is the check that bytes pass in both
 * directions. upload records what was sent under the document's seen key. restore decodes on a
 * global queue, then replaces the store, saves it and posts notifications on the main queue. The
 * seen key lets a later automatic upload tell a store that is unchanged since then from one that
 * changed.
 */
#include "Classes/Model/CloudLibraryDocuments.h"

#include <mutex>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/CloudDocumentStore.h"

namespace {

// Guards g_decodeHook, which the test setter writes and the decode task reads on another thread.
std::mutex g_decodeHookMutex;
std::function<void()> g_decodeHook;

// The order must match the Document enum, because info uses the enum value as the index.
const std::array<CloudLibraryDocuments::Info, 3> kDocuments = {{
    {CloudLibraryDocuments::Document::Favourites, "comicBooks.dat", "favoritesChanged",
     "updated_latest_in_my_comics", "Favorite manga have been backed up to iCloud.",
     "Favorite manga have been restored from iCloud", "favoritesCloudSeen"},
    {CloudLibraryDocuments::Document::History, "comicHistroy.dat", "historyChanged", "update_his_vc",
     "Reading history have been backed up to iCloud.", "Reading history have been restored from iCloud",
     "historyCloudSeen"},
    {CloudLibraryDocuments::Document::Downloads, "comicDownloaded.dat", "downloadsChanged",
     "download_manager_data_changed", "Downloading manga have been backed up to iCloud.",
     "Downloading manga have been restored from iCloud", "downloadsCloudSeen"},
}};

} // namespace

const std::array<CloudLibraryDocuments::Info, 3>& CloudLibraryDocuments::documents() {
    return kDocuments;
}

const CloudLibraryDocuments::Info& CloudLibraryDocuments::info(Document document) {
    // Expects one of the three Document values, which serves directly as the index.
    return kDocuments[static_cast<size_t>(document)];
}

std::optional<CloudLibraryDocuments::Document> CloudLibraryDocuments::groupOf(std::string_view fileName) {
    // The last path component only: a folder's name changes nothing.
    if (auto slash = fileName.rfind('/'); slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    // Matched by substring in this order, so a name such as "comicBooks.dat.bak" still belongs to
    // its group.
    if (fileName.find("comicBooks") != std::string_view::npos) return Document::Favourites;
    if (fileName.find("comicHistroy") != std::string_view::npos) return Document::History;
    if (fileName.find("comicDownloaded") != std::string_view::npos) return Document::Downloads;
    return std::nullopt;
}

std::shared_ptr<ComicBooksManager> CloudLibraryDocuments::store(Document document) {
    switch (document) {
    case Document::Favourites:
        return ComicBooksManager::shareBooksManager();
    case Document::History:
        return ComicHistroyManager::shareHisManager();
    case Document::Downloads:
        return ComicDownloadedManager::shareDownloadManager();
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

std::optional<ComicBooksManager::Items> CloudLibraryDocuments::acceptedArchive(std::string_view bytes,
                                                                               std::string& whyNot) {
    if (bytes.empty()) {
        whyNot = "empty";
        return std::nullopt;
    }
    // Checked before any decoding, so oversized bytes cost no decoding work.
    if (bytes.size() > platform::CloudDocumentStore::kMaxDocumentBytes) {
        whyNot = "larger than " + std::to_string(platform::CloudDocumentStore::kMaxDocumentBytes) + " bytes";
        return std::nullopt;
    }
    auto unarchiver = platform::KeyedUnarchiver::open(bytes, ComicBookItem::archiveRegistry());
    if (!unarchiver) {
        whyNot = "not a keyed archive";
        return std::nullopt;
    }
    auto listed = unarchiver->countObjects(ComicBooksManager::kRootKey);
    auto objects = unarchiver->decodeObjects(ComicBooksManager::kRootKey);
    // The declared count and the decoded list must both exist, and the unarchiver must report no
    // failure.
    if (!listed || !objects || unarchiver->failed()) {
        whyNot = "no list of records under \"" + std::string(ComicBooksManager::kRootKey) + "\"";
        return std::nullopt;
    }
    ComicBooksManager::Items items;
    for (auto& object : *objects)
        if (auto item = std::dynamic_pointer_cast<ComicBookItem>(object)) items.push_back(std::move(item));
    // Any decoded object that is not a ComicBookItem rejects the whole archive: with 5 listed and
    // 4 items, whyNot reads "1 element(s)…".
    if (items.size() != *listed) {
        whyNot = std::to_string(*listed - items.size()) + " element(s) that are no library records";
        return std::nullopt;
    }
    return items;
}

std::optional<std::string> CloudLibraryDocuments::uploadBytes(Document document, std::string& whyNot) {
    auto shared = store(document);
    // An empty store is never uploaded.
    if (shared->countOfBooks() < 1) {
        whyNot = "the store is empty";
        return std::nullopt;
    }
    // The store as it is now: a change held in memory (a download's page counts) is saved first, and a
    // save still queued would leave the file behind the store.
    shared->saveBooks();
    shared->flush();
    auto bytes = shared->getFileDate(info(document).fileName);
    if (!bytes) {
        whyNot = "the archive file is missing";
        return std::nullopt;
    }
    // The file goes through the same check a restore applies, so nothing goes up that a restore
    // would refuse.
    auto items = acceptedArchive(*bytes, whyNot);
    if (!items) return std::nullopt;
    if (items->empty()) {
        whyNot = "the archive file holds no record";
        return std::nullopt;
    }
    return bytes;
}

namespace {

// What this home last uploaded or restored of a document: the cloud copy's digest and that of the
// archive file it left here.
struct Seen {
    std::string cloud;
    std::string local;
};

std::optional<Seen> seenOf(const CloudLibraryDocuments::Info& doc) {
    auto value = platform::Preferences::standard().stringForKey(doc.seenKey);
    if (!value || value->empty()) return std::nullopt;
    const auto slash = value->find('/');
    // A value without a slash is what rememberSeen writes when both digests are equal, so it
    // stands for both.
    if (slash == std::string::npos) return Seen{*value, *value};
    return Seen{value->substr(0, slash), value->substr(slash + 1)};
}

// What "unchanged" compares: the records an archive holds, decoded and encoded again, since a store
// saves records it made itself a little differently from records it loaded.
std::string recordsFingerprint(std::string_view bytes) {
    std::string whyNot;
    if (auto items = CloudLibraryDocuments::acceptedArchive(bytes, whyNot))
        return platform::CloudDocumentStore::digest(ComicBooksManager::archiveData(*items));
    // Bytes that don't decode are fingerprinted as they are.
    return platform::CloudDocumentStore::digest(bytes);
}

void rememberSeen(const CloudLibraryDocuments::Info& doc, const std::string& cloud,
                  const std::string& local) {
    auto& prefs = platform::Preferences::standard();
    // Equal digests are kept once; different ones are kept as "cloud/local", which seenOf splits
    // at the first slash.
    prefs.setString(doc.seenKey, cloud == local ? cloud : cloud + "/" + local);
    prefs.synchronize();
}

// Favourites and history keep one reading position per comic each. Restored from different copies
// (the biggest of each kind), they can disagree: the position read last, by its date, goes into both.
void agreeOnReadingPositions() {
    auto favourites = ComicBooksManager::shareBooksManager();
    auto history = ComicHistroyManager::shareHisManager();
    bool favouritesChanged = false, historyChanged = false;
    // Each favourite is looked up in history by name and website; it is skipped when no record is
    // found or both already hold the same position.
    for (const auto& favourite : favourites->booksArraySnapshot()) {
        if (!favourite) continue;
        auto read = history->comicBookAtIndex(
            history->indexOfComicBook(favourite->comicName(), favourite->website()));
        if (!read || (favourite->recordChapter() == read->recordChapter() &&
                      favourite->recordPage() == read->recordPage() &&
                      favourite->recordChapterName() == read->recordChapterName()))
            continue;
        // A record without a date counts as the oldest.
        const bool historyIsLater = read->readedDate().value_or(platform::Date(-1e300)) >
                                    favourite->readedDate().value_or(platform::Date(-1e300));
        // All five reading fields go from the later record to the other, and only the store that
        // received them is marked for saving.
        const auto& from = historyIsLater ? read : favourite;
        const auto& to = historyIsLater ? favourite : read;
        to->setRecordChapterName(from->recordChapterName());
        to->setRecordChapter(from->recordChapter());
        to->setRecordPage(from->recordPage());
        to->setRecordAllPage(from->recordAllPage());
        to->setReadedDate(from->readedDate());
        (historyIsLater ? favouritesChanged : historyChanged) = true;
    }
    // Each changed store is saved once, after the loop.
    if (favouritesChanged) favourites->saveBooks();
    if (historyChanged) history->saveBooks();
}

} // namespace

void CloudLibraryDocuments::upload(Document document, std::string bytes, UploadRule rule, UploadDone done) {
    using platform::CloudDocumentStore;
    const Info& doc = info(document);
    // The digest of the exact bytes sent, remembered later as the cloud half.
    auto digest = CloudDocumentStore::digest(bytes);
    const auto seen = seenOf(doc);
    // A manual backup leaves the flags set, so a later launch may find its store unchanged while
    // another machine has backed up since: that copy is the newer library, and replacing it would hand
    // the next restore an older one. When both changed, this store goes up and the other stays a version.
    const auto records = recordsFingerprint(bytes);
    // Only an automatic upload whose records match the local fingerprint last seen asks the store
    // to leave a newer unseen cloud copy current; any manual upload, and any changed store, asks
    // it to keep the other copy beside.
    const bool unchanged = rule == UploadRule::Automatic && seen && seen->local == records;
    CloudDocumentStore::shared().saveKeepingUnseen(
        doc.fileName, std::move(bytes), seen ? std::optional(seen->cloud) : std::nullopt,
        [&doc, digest, records, done](const std::optional<std::string>& error,
                                      const std::optional<std::string>&) {
            // Only a successful save updates the seen key: the sent bytes' digest as the cloud
            // half, their records' fingerprint as the local half.
            if (!error) rememberSeen(doc, digest, records);
            if (!done) return;
            if (!error) return done(UploadOutcome::Uploaded, {});
            // The store's kUnseenVersionLeftCurrent error means the cloud copy was left as it was;
            // every other error is a failure.
            done(*error == CloudDocumentStore::kUnseenVersionLeftCurrent ? UploadOutcome::LeftNewer
                                                                         : UploadOutcome::Failed,
                 *error);
        },
        unchanged ? CloudDocumentStore::UnseenVersion::LeaveCurrent
                  : CloudDocumentStore::UnseenVersion::KeepBeside);
}

// Test-only: the hook runs on the decode thread before each restore decodes.
void CloudLibraryDocuments::setDecodeHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(g_decodeHookMutex);
    g_decodeHook = std::move(hook);
}

void CloudLibraryDocuments::restore(Document document, std::string bytes, RestoreRule rule, RestoreDone done,
                                    RestoreAdmit admit, Source source) {
    const Info& doc = info(document);
    // done always runs on the main queue, whichever thread reaches the end.
    auto finish = [done](RestoreOutcome outcome, std::string whyNot) {
        if (done)
            platform::dispatchMain([done, outcome, whyNot = std::move(whyNot)] { done(outcome, whyNot); });
    };
    std::string whyNot;
    // Nothing is decoded for a store that stays anyway.
    if (admit && !admit(whyNot)) return finish(RestoreOutcome::Kept, std::move(whyNot));
    // Decoding runs off the main thread; doc is again a reference into the static table.
    platform::dispatchGlobal([document, rule, bytes = std::move(bytes), finish, admit, source, &doc] {
        std::function<void()> hook;
        {
            std::lock_guard lock(g_decodeHookMutex);
            // Copied under the lock and called outside it, so a hook that calls the test setter
            // doesn't deadlock on the non-recursive mutex.
            hook = g_decodeHook;
        }
        if (hook) hook();
        std::string whyNot;
        auto items = acceptedArchive(bytes, whyNot);
        std::optional<std::string> digest;
        // Only a restore from the document itself gets a digest, and only a digest later updates
        // the seen key.
        if (items && source == Source::TheDocument) digest = platform::CloudDocumentStore::digest(bytes);
        platform::dispatchMain(
            [document, rule, items = std::move(items), whyNot, digest, finish, admit, &doc]() mutable {
                if (!items) {
                    platform::log("cloud document %s refused: %s", doc.fileName, whyNot.c_str());
                    return finish(RestoreOutcome::Refused, whyNot);
                }
                // admit is asked again after decoding, so a store that must stay by now is kept
                // without being touched.
                if (admit && !admit(whyNot)) return finish(RestoreOutcome::Kept, whyNot);
                auto shared = store(document);
                // Pending saves are written first, so the file read below matches the store.
                shared->flush();
                // Only a manual restore over a non-empty store keeps the current archive, in the
                // documents folder under the file name plus kBeforeRestoreSuffix.
                if (rule == RestoreRule::Manual && shared->countOfBooks() > 0) {
                    if (auto current = shared->getFileDate(doc.fileName))
                        platform::writeFileAtomically(platform::Sandbox::documents() /
                                                          (std::string(doc.fileName) + kBeforeRestoreSuffix),
                                                      *current);
                }
                shared->setComicBooksArray(std::move(*items));
                if (document == Document::Downloads)
                    if (auto downloads = std::dynamic_pointer_cast<ComicDownloadedManager>(shared))
                        downloads->resetAfterRestore();
                // Saved at once: the next launch loads what the user saw.
                shared->saveBooks();
                // Skipped for downloads; after favourites or history are restored, the two are
                // brought to the same reading positions, which may save either store again.
                if (document != Document::Downloads) agreeOnReadingPositions();
                if (digest) {
                    // What the restore left here counts as unchanged from then on.
                    shared->flush();
                    const auto saved = shared->getFileDate(doc.fileName);
                    // The local half is fingerprinted from the file as saved, not from the
                    // incoming bytes; a missing file fingerprints empty bytes.
                    rememberSeen(doc, *digest, recordsFingerprint(saved ? *saved : std::string()));
                }
                platform::NotificationCenter::defaultCenter().post(doc.notification);
                // Downloads post a second notification after the document's own.
                if (document == Document::Downloads)
                    platform::NotificationCenter::defaultCenter().post(kDownloadsRestoredNotification);
                finish(RestoreOutcome::Restored, {});
            });
    });
}
