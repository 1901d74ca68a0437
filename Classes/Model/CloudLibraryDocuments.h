#pragma once

#include <array>
#include <cstdint>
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

    // The bytes to upload for the document: the store's file once its saves are written, and only when
    // it is a readable archive of at least one record. Nothing (with the reason) otherwise.
    static std::optional<std::string> uploadBytes(Document document, std::string& whyNot);

    enum class RestoreRule { Manual, Automatic };
    // Replaces the store with the archive's records, saves it at once and posts its notification. A
    // manual restore first keeps a non-empty store's archive as "<name>.before-restore" in Documents.
    // False (store and file untouched, the reason logged) for bytes that are no library archive.
    static bool restore(Document document, std::string_view bytes, RestoreRule rule, std::string& whyNot);

    static constexpr const char* kBeforeRestoreSuffix = ".before-restore";
    static constexpr unsigned kInConflict = 2;
};
