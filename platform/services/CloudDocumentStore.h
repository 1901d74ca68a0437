#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

// Bits of a cloud document's state, as the platform numbers them.
namespace CloudDocumentState {
constexpr unsigned Normal = 0;
constexpr unsigned Closed = 1;
constexpr unsigned InConflict = 2;
constexpr unsigned SavingError = 4;
constexpr unsigned EditingDisabled = 8;
} // namespace CloudDocumentState

// Keeps a state handler installed while alive; the last one alive keeps the folder watched.
class CloudDocumentMonitor final {
public:
    explicit CloudDocumentMonitor(std::string name, std::function<void(const Notification&)> handler)
        : m_name(std::move(name)), m_handler(std::move(handler)) {}
    ~CloudDocumentMonitor();
    CloudDocumentMonitor(const CloudDocumentMonitor&) = delete;
    CloudDocumentMonitor& operator=(const CloudDocumentMonitor&) = delete;
    const std::string& documentName() const { return m_name; }

private:
    friend class CloudDocumentStore;
    std::string m_name;
    std::function<void(const Notification&)> m_handler;
};

// Stand-in for the cloud document store: a folder (the setting kFolderSetting, an absolute path) whose
// "Documents" subfolder holds the current version of each document. Point it at a synced folder and it
// is a real backup target. A document's conflict versions are the entries of ".versions/<name>/" (never
// listed) and the conflict copies a sync tool leaves beside it (named by kConflictPatternsSetting); a
// document with any of them is in conflict.
//
// While a monitor is alive the "Documents" folder is watched (inotify): what a sync tool changes there
// behind the store's back reaches the monitors on the main queue, once the folder has been quiet for
// kChangeSettleSeconds, and only when the document's file or its conflict versions really changed (an
// echo of the store's own write is not told twice).
//
// Every completion is posted to the main queue, never run inline. When the store is unavailable a
// retrieve never calls back (callers depend on that silence). Document names must be one plain file
// name; anything else is refused. Safe from any thread.
class CloudDocumentStore final {
public:
    using SaveCompletion = std::function<void(const std::optional<std::string>& error)>;
    using RetrieveCompletion =
        std::function<void(const std::optional<std::string>& bytes, const std::optional<std::string>& error)>;
    using StateCompletion = std::function<void(unsigned state, const std::optional<std::string>& error)>;
    // `kept` names the file an unseen version was kept as, when one was.
    using GuardedSaveCompletion =
        std::function<void(const std::optional<std::string>& error, const std::optional<std::string>& kept)>;

    static constexpr const char* kFolderSetting = "INKSHELF_CLOUD_DIR";
    static constexpr const char* kDocumentsFolder = "Documents";
    static constexpr const char* kVersionsFolder = ".versions";
    // The notification a monitor's handler gets; userInfo["name"] is the document.
    static constexpr const char* kStateChangedNotification = "CloudDocumentStateChanged";
    // Cloud content comes from elsewhere: anything larger is refused on retrieve.
    static constexpr uint64_t kMaxDocumentBytes = uint64_t{32} << 20;
    // Names of the conflict copies sync tools leave beside a document: patterns separated by "|", each
    // holding "{stem}" and optionally "{ext}" (the document name's parts: "comicBooks", ".dat"), with "*"
    // and "?" as wildcards. A pattern without "{stem}" is ignored.
    static constexpr const char* kConflictPatternsSetting = "INKSHELF_CLOUD_CONFLICT_PATTERNS";
    static constexpr const char* kDefaultConflictPatterns =
        "{stem}.sync-conflict-*{ext}|{stem} (*conflicted copy*){ext}";
    // The quiet time after a change in the folder before the monitors hear of it: a sync tool's
    // write-then-rename counts once.
    static constexpr double kChangeSettleSeconds = 0.5;

    static CloudDocumentStore& shared();

    // The folder in use: the test override, else the setting; nothing when neither gives an absolute path.
    std::optional<std::filesystem::path> root() const;
    // Tests point the store at a folder (nothing goes back to the setting).
    void setRootForTesting(std::optional<std::filesystem::path> root);
    // A test's switch on top of the folder test (on by default).
    void setAvailable(bool available);
    // The switch is on and the folder exists and is writable; its "Documents" is made when missing.
    bool isAvailable() const;
    // Why the store cannot be used now, in words for the person starting the program (which setting is
    // missing, which folder does not exist); nothing when it can.
    std::optional<std::string> whyUnavailable() const;

    // Creates or replaces the document with exactly these bytes, atomically.
    void saveAndClose(const std::string& name, std::string bytes, SaveCompletion completion);
    // What a guarded save does with a current version the caller has not seen.
    enum class UnseenVersion {
        KeepBeside,   // kept as a conflict version; these bytes become the document
        LeaveCurrent, // it stays the document and nothing is saved (the caller knows it is newer)
    };
    // Given to a guarded save's completion when UnseenVersion::LeaveCurrent left the document alone.
    static constexpr const char* kUnseenVersionLeftCurrent =
        "a version another device wrote since is current and stays";
    // As saveAndClose, but a version the caller has not seen is never destroyed: when the current
    // document is neither these bytes nor the one whose digest() is `lastSeen` (another device wrote it
    // since), it is first kept beside the document as "<name>.conflict-<UTC time>-<n>", as
    // resolveConflict keeps versions, and a log line names it. Nothing is saved when it cannot be kept.
    // With UnseenVersion::LeaveCurrent such a version, when it can be read, stays the document instead,
    // and the completion's error is kUnseenVersionLeftCurrent.
    void saveKeepingUnseen(const std::string& name, std::string bytes,
                           const std::optional<std::string>& lastSeen, GuardedSaveCompletion completion,
                           UnseenVersion unseen = UnseenVersion::KeepBeside);
    // What saveKeepingUnseen compares: a digest of a document's bytes.
    static std::string digest(std::string_view bytes);
    // The current bytes; a missing document gives no bytes and an error.
    void retrieve(const std::string& name, RetrieveCompletion completion);
    // The state bits; a missing document gives an error.
    void documentState(const std::string& name, StateCompletion completion);
    // Installs the handler when the document exists now; nullptr (nothing installed) otherwise. The
    // handler runs on the main queue after every state change of the document.
    [[nodiscard]] std::shared_ptr<CloudDocumentMonitor>
    monitorState(const std::string& name, std::function<void(const Notification&)> handler);
    // Keeps the current version as the document and moves every other one beside it as
    // "<name>.conflict-<UTC time>-<n>" (deleting none), which clears the conflict. Nothing when missing.
    void resolveConflict(const std::string& name);
    // Every regular file directly in "Documents", hidden and temporary files left out, sorted by name.
    std::vector<std::filesystem::path> listFiles() const;
    static uint64_t fileSize(const std::filesystem::path& path);
    // Whether the file name is a conflict copy a sync tool left of the document (by the setting).
    static bool isConflictCopy(std::string_view fileName, std::string_view documentName);
    // The document's conflict versions, hidden ones and copies beside it, in name order.
    std::vector<std::filesystem::path> conflictVersions(const std::string& name) const;
    // Removes the document and its versions.
    IoResult deleteDocument(const std::string& name);
    // Removes from "Documents" the temporary files of this machine's saves that a kill cut short; what
    // another machine's save or another program left there stays. Gives the count.
    size_t removeStaleTemporaryFiles();

    static bool isValidDocumentName(std::string_view name);

    // For tests, playing other devices and the service.
    void injectConflict(const std::string& name, std::string_view otherBytes);
    size_t conflictVersionCount(const std::string& name) const;
    // Extra state bits (closed, saving error, editing disabled) reported for the document.
    void setExtraStateBits(const std::string& name, unsigned bits);
    // An error text makes every save fail with it.
    void setSaveFailure(std::optional<std::string> error);
    // The folder changed behind the store's back: tells the document's monitors.
    void notifyChanged(const std::string& name);
    // What was asked, as "save NAME", "retrieve NAME", "state NAME", "monitor NAME", "resolve NAME",
    // "delete NAME".
    std::vector<std::string> requests() const;
    // Whether the folder watcher runs, and the documents it has seen change that the monitors have not
    // been told of yet (tests wait for these before moving the clock).
    bool isWatchingFolder() const;
    std::vector<std::string> pendingFolderChanges() const;

    void resetForTesting();

private:
    friend class CloudDocumentMonitor;
    class FolderWatcher;
    // What a document looks like on disk, to tell a real change from an echo of one already told.
    struct Fingerprint {
        bool exists = false;
        uint64_t size = 0;
        int64_t modified = 0;
        uint64_t inode = 0;
        std::vector<std::string> versions;
        unsigned extraBits = 0;
        bool operator==(const Fingerprint&) const = default;
    };

    CloudDocumentStore() = default;
    ~CloudDocumentStore();
    Fingerprint fingerprint(const std::string& name) const;
    // The watcher's thread reports names changed in the folder; an empty list means "maybe all".
    void folderChanged(const std::vector<std::string>& names, bool all);
    void tellSettledChanges();
    void ensureWatcher();
    void monitorDropped();
    void stopWatcher();
    std::optional<std::filesystem::path> documentsFolder() const;
    std::optional<std::filesystem::path> versionsFolder(const std::string& name) const;
    void record(std::string request);
    // The save behind saveAndClose and saveKeepingUnseen (guarded when `lastSeen` is given).
    std::optional<std::string> save(const std::string& name, const std::string& bytes,
                                    const std::optional<std::optional<std::string>>& lastSeen,
                                    UnseenVersion unseen, std::optional<std::string>& kept);
    void notifyMonitors(const std::string& name);
    unsigned stateOf(const std::string& name, bool& exists) const;

    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_rootOverride;
    bool m_testRoot = false;
    bool m_available = true;
    std::optional<std::string> m_saveFailure;
    std::map<std::string, unsigned> m_extraBits;
    std::map<std::string, std::vector<std::weak_ptr<CloudDocumentMonitor>>> m_monitors;
    std::vector<std::string> m_requests;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::map<std::string, Fingerprint> m_told;
    std::vector<std::string> m_pending;
    uint64_t m_settleTimer = 0;
};

} // namespace platform
