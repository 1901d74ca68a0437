#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/Model/ComicBooksManager.h"

// The three library documents of the cloud backup and the steps each takes, for the launch's
// automatic backup and for the backup screen. Cloud bytes are outside input: they replace a store only
// when they are, whole, a library archive.
class CloudLibraryDocuments final {
public:
    enum class Document { Favourites, History, Downloads };
    struct Info {
        Document document;
        const char* fileName;
        const char* dirtyFlag;
        const char* notification;
        const char* backedUpMessage;
        const char* restoredMessage;
        // Preference: the digest of the cloud document this home last uploaded or restored, followed by
        // "/" and a digest of the records that left in this home's archive file when the two differ.
        const char* seenKey;
    };
    static const std::array<Info, 3>& documents();
    static const Info& info(Document document);
    // The group a cloud file name belongs to by the words in its last path component.
    static std::optional<Document> groupOf(std::string_view fileName);

    static std::shared_ptr<ComicBooksManager> store(Document document);

    // The records of a library archive: a keyed archive whose root "comicBooks_Key" is a list of
    // records, none of it of an unknown kind, within the size cap. Nothing, with the reason, otherwise.
    static std::optional<ComicBooksManager::Items> acceptedArchive(std::string_view bytes,
                                                                   std::string& whyNot);

    // The bytes to upload for the document: the store saved as it is now, and only when
    // it is a readable archive of at least one record. Nothing (with the reason) otherwise.
    static std::optional<std::string> uploadBytes(Document document, std::string& whyNot);

    enum class UploadRule { Manual, Automatic };
    enum class UploadOutcome {
        Uploaded,  // the bytes are the cloud document
        LeftNewer, // automatic only: the cloud's copy is newer than this unchanged store and stays
        Failed,    // nothing saved; `error` says why
    };
    using UploadDone = std::function<void(UploadOutcome outcome, const std::string& error)>;
    // Uploads the bytes as the document. A cloud version another device wrote since this home last
    // uploaded or restored the document is kept beside it as a conflict version, never destroyed; on
    // success the uploaded bytes are what this home has seen. An automatic upload of a store that has
    // not changed since this home last uploaded or restored the document leaves such a version as the
    // document instead: it is the newer one. `done` runs on the main queue.
    static void upload(Document document, std::string bytes, UploadRule rule, UploadDone done);

    enum class RestoreRule { Manual, Automatic };
    enum class RestoreOutcome {
        Restored, // the store holds the archive's records, saved
        Refused,  // the bytes are no library archive; store and file untouched
        Kept,     // `admit` kept the store
    };
    using RestoreDone = std::function<void(RestoreOutcome outcome, const std::string& whyNot)>;
    // Whether the store may be replaced now; false (with the reason) keeps it. Asked on the main queue.
    using RestoreAdmit = std::function<bool(std::string& whyNot)>;
    // Cloud bytes may be large or hostile: they are decoded off the main queue, and only the result is
    // applied on it (records change on the main thread only). There `admit` is asked, before decoding and
    // again just before the records go in (the user may have changed the store meanwhile); then the store
    // gets the archive's records, is saved at once, the bytes count as the cloud document this home has
    // seen (see `source`), its notification is posted and `done` runs. A manual
    // restore first keeps a non-empty store's archive as "<name>.before-restore" in Documents. Call on the
    // main queue; `done` always runs there, never inline.
    // `source` says whether the bytes are the document itself or another copy of it (a conflict
    // version): only the document itself counts as seen.
    enum class Source { TheDocument, AnotherCopy };
    static void restore(Document document, std::string bytes, RestoreRule rule, RestoreDone done,
                        RestoreAdmit admit = {}, Source source = Source::TheDocument);
    // Runs on the decoding thread before each decode (tests hold a decode to show the main queue runs on).
    static void setDecodeHookForTesting(std::function<void()> hook);

    static constexpr const char* kBeforeRestoreSuffix = ".before-restore";
    // Posted after the downloads store took a restored archive: the download engine counts the page
    // files again and fetches what this machine lacks.
    static constexpr const char* kDownloadsRestoredNotification = "cloudDownloadsRestored";
    static constexpr unsigned kInConflict = 2;
};
