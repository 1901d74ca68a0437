/*
 * Tests for the shared cloud document store: when it counts as available, saving and retrieving
 * bytes, refusing unsafe names, detecting and resolving conflicting versions, guarded saves,
 * watching the folder for outside changes, and refusing to follow links. The store is one shared
 * instance, so each test reconfigures it through its testing hooks and settings. Its calls report
 * through completions on the main run loop, so the helpers below start a call, drain the main loop
 * and return what the completion received. A result left at a helper's sentinel value means the
 * completion never ran.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ServicesFixture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/services/CloudDocumentStore.h"

using platform::CloudDocumentStore;
namespace State = platform::CloudDocumentState;

namespace {

// Result of one retrieve. `called` tells a completion that never ran apart from one that ran with
// neither bytes nor an error.
struct Retrieved {
    bool called = false;
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

// The lambda captures `r` by reference, so the completion has to run during the drain, before `r`
// is returned. If the store never calls back, `called` stays false.
Retrieved retrieveNow(const std::string& name) {
    Retrieved r;
    CloudDocumentStore::shared().retrieve(name, [&r](const auto& bytes, const auto& error) {
        r.called = true;
        r.bytes = bytes;
        r.error = error;
    });
    platform::RunLoop::main().drain();
    return r;
}

std::optional<std::string> saveNow(const std::string& name, const std::string& bytes) {
    // Starts at "not called" so that an uncalled completion differs from success, which the
    // completion reports as nullopt.
    std::optional<std::string> result = "not called";
    CloudDocumentStore::shared().saveAndClose(name, bytes, [&result](const auto& error) { result = error; });
    platform::RunLoop::main().drain();
    return result;
}

std::pair<unsigned, std::optional<std::string>> stateNow(const std::string& name) {
    // The 99 and "not called" defaults are left in place when the completion does not run.
    std::pair<unsigned, std::optional<std::string>> result{99, "not called"};
    CloudDocumentStore::shared().documentState(name, [&result](unsigned s, const auto& e) {
        result = {s, e};
    });
    platform::RunLoop::main().drain();
    return result;
}

// Plays a sync tool: the new content goes to a hidden temporary file beside the target, which is then
// renamed over it.
void syncToolWrites(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary name begins with a dot and sits in the same folder as the target, so it stays
    // out of listings and the rename replaces the target in a single step.
    const auto temp = file.parent_path() / (".syncthing." + file.filename().string() + ".tmp");
    { std::ofstream(temp, std::ios::binary) << bytes; }
    std::filesystem::rename(temp, file);
}

} // namespace

// Fixture on the shared services setup, which supplies `cloudRoot`, `home` and the test `clock`
// used below.
class CloudDocumentStoreTest : public ServicesTest {
protected:
    CloudDocumentStore& cloud = CloudDocumentStore::shared();
};

TEST_F(CloudDocumentStoreTest, UnavailableStoreDoesNothingAndRetrieveStaysSilent) {
    // Seeds a document while the store is available. The last check of the test reads it back to
    // show that no refused save in the loop replaced it.
    ASSERT_TRUE(saveNow("comicBooks.dat", "old").value_or("").empty());
    struct Case {
        const char* what;
        std::function<void()> makeUnavailable;
        std::string said; // what the person starting the program is told
    };
    // Each case makes the store unavailable a different way. `said` is the exact text that
    // `whyUnavailable` must return for that way.
    const Case cases[] = {
        {"switched off", [this] { cloud.setAvailable(false); }, "the cloud store is switched off"},
        {"no folder set", [this] { cloud.setRootForTesting(std::nullopt); },
         "no cloud folder is set: backup and restore need INKSHELF_CLOUD_DIR set to a folder"},
        {"folder missing", [this] { cloud.setRootForTesting(cloudRoot / "unmounted"); },
         "the cloud folder " + (cloudRoot / "unmounted").string() +
             " does not exist: backup and restore are off until it does"},
        {"a file where the folder should be",
         [this] {
             { std::ofstream(cloudRoot / "a-file") << "not a folder"; }
             cloud.setRootForTesting(cloudRoot / "a-file");
         },
         "the cloud folder " + (cloudRoot / "a-file").string() +
             " is not a folder: backup and restore are off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores availability first, because the case before left the store unavailable.
        cloud.setAvailable(true);
        cloud.setRootForTesting(cloudRoot);
        EXPECT_EQ(cloud.whyUnavailable(), std::nullopt);
        c.makeUnavailable();
        EXPECT_FALSE(cloud.isAvailable());
        EXPECT_EQ(cloud.whyUnavailable(), c.said);
        // While unavailable, retrieve never calls its completion, but save does call back, with an
        // error.
        EXPECT_FALSE(retrieveNow("comicBooks.dat").called);
        EXPECT_TRUE(saveNow("comicBooks.dat", "new").has_value());
        // Monitoring is refused with a null handle while unavailable.
        EXPECT_EQ(cloud.monitorState("comicBooks.dat", [](const auto&) {}), nullptr);
    }
    cloud.setAvailable(true);
    cloud.setRootForTesting(cloudRoot);
    // Reading "old" here shows that every "new" save in the loop wrote nothing.
    EXPECT_EQ(retrieveNow("comicBooks.dat").bytes, "old");
}

TEST_F(CloudDocumentStoreTest, FolderComesFromTheSettingAndMustBeAbsolute) {
    // After the reset the store has no root and no setting to take one from, so it is unavailable.
    cloud.resetForTesting();
    EXPECT_FALSE(cloud.isAvailable());
    // A relative path in the setting is rejected, and the message quotes the value it was given.
    platform::Preferences::standard().setString(CloudDocumentStore::kFolderSetting, "relative/cloud");
    EXPECT_FALSE(cloud.isAvailable());
    EXPECT_EQ(cloud.whyUnavailable(),
              "INKSHELF_CLOUD_DIR is not an absolute path (relative/cloud), so there is no cloud folder: "
              "backup and restore are off");
    platform::Preferences::standard().setString(CloudDocumentStore::kFolderSetting, cloudRoot.string());
    // With an absolute folder in the setting the store becomes available and creates its Documents
    // subfolder.
    EXPECT_TRUE(cloud.isAvailable());
    EXPECT_TRUE(std::filesystem::is_directory(cloudRoot / "Documents"));
}

TEST_F(CloudDocumentStoreTest, SaveAndRetrieveRoundTripAfterTheCallReturns) {
    // The explicit length of 18 keeps the embedded NUL byte and the high byte, so the round trip
    // is checked on binary content.
    const std::string bytes("bplist00\0\x01\xff binary", 18);
    bool saved = false;
    cloud.saveAndClose("comicBooks.dat", bytes, [&saved](const auto& error) { saved = !error; });
    // The completion has not run yet, because it only runs when the main queue is drained.
    EXPECT_FALSE(saved) << "completions come through the main queue";
    platform::RunLoop::main().drain();
    EXPECT_TRUE(saved);

    auto r = retrieveNow("comicBooks.dat");
    EXPECT_EQ(r.bytes, bytes);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(stateNow("comicBooks.dat"), std::make_pair(State::Normal, std::optional<std::string>()));

    // A missing document still calls the completion, with an error and no bytes, and its state
    // query reports an error too.
    auto missing = retrieveNow("comicHistroy.dat");
    EXPECT_TRUE(missing.called);
    EXPECT_FALSE(missing.bytes);
    EXPECT_TRUE(missing.error);
    EXPECT_TRUE(stateNow("comicHistroy.dat").second);

    ASSERT_FALSE(saveNow("b.dat", "b"));
    // A subfolder and a dot-file inside Documents must both be left out of the listing.
    std::filesystem::create_directories(cloudRoot / "Documents" / "folder");
    platform::writeFileAtomically(cloudRoot / "Documents" / ".hidden", "x");
    std::vector<std::string> listed;
    for (const auto& p : cloud.listFiles())
        listed.push_back(p.filename().string());
    // Only plain, visible documents are listed, in name order here: b.dat, then comicBooks.dat.
    EXPECT_EQ(listed, (std::vector<std::string>{"b.dat", "comicBooks.dat"}));
    // The last listed entry is comicBooks.dat, whose size is the 18 bytes saved above.
    EXPECT_EQ(CloudDocumentStore::fileSize(cloud.listFiles().back()), bytes.size());
}

TEST_F(CloudDocumentStoreTest, NamesThatCouldLeaveTheFolderAreRefused) {
    // Empty, dot, dot-dot, a climb out of the folder, a nested path and the reserved versions
    // name. Save, retrieve and delete must refuse every one of them.
    for (const char* name : {"", ".", "..", "../escape.dat", "a/b.dat", ".versions"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(saveNow(name, "x").has_value());
        auto r = retrieveNow(name);
        EXPECT_FALSE(r.bytes);
        EXPECT_FALSE(cloud.deleteDocument(name));
    }
    // The climbing name must not have created a file beside Documents.
    EXPECT_FALSE(std::filesystem::exists(cloudRoot / "escape.dat"));
}

TEST_F(CloudDocumentStoreTest, ConflictIsReportedWatchedAndResolvedToTheCurrentVersion) {
    ASSERT_FALSE(saveNow("comicBooks.dat", "mine"));
    int changes = 0;
    // The callback checks that each notification carries the document's name in its user info. The
    // returned handle keeps the subscription alive.
    auto monitor = cloud.monitorState("comicBooks.dat", [&changes](const platform::Notification& n) {
        EXPECT_EQ(n.userInfo.at("name").asString() ? *n.userInfo.at("name").asString() : "",
                  "comicBooks.dat");
        ++changes;
    });
    ASSERT_TRUE(monitor);
    // Monitoring needs the document to exist, so an absent one gets a null handle.
    EXPECT_EQ(cloud.monitorState("comicHistroy.dat", [](const auto&) {}), nullptr)
        << "only present documents";

    // The injected conflict and the added Closed bit each post one notification, which makes two.
    cloud.injectConflict("comicBooks.dat", "theirs");
    cloud.setExtraStateBits("comicBooks.dat", State::Closed);
    platform::RunLoop::main().drain();
    EXPECT_EQ(changes, 2);
    // In conflict and closed at once: the conflict bit is still there to test.
    EXPECT_EQ(stateNow("comicBooks.dat").first, State::InConflict | State::Closed);
    // Conflict versions live outside Documents, so the listing still has only the document.
    EXPECT_EQ(cloud.listFiles().size(), 1u) << "versions are not listed";

    // Captures log output so the test can check that the kept version's name was logged.
    platform::Log::Capture log;
    // Resolving keeps the current bytes, clears the conflict bit but not Closed, and posts one
    // more notification.
    cloud.resolveConflict("comicBooks.dat");
    platform::RunLoop::main().drain();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(cloud.conflictVersionCount("comicBooks.dat"), 0u);
    EXPECT_EQ(stateNow("comicBooks.dat").first, State::Closed);
    EXPECT_EQ(retrieveNow("comicBooks.dat").bytes, "mine");
    // The other version is kept beside the document, listed, under a name of its own.
    auto listed = cloud.listFiles();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].filename(), "comicBooks.dat");
    // Testing `rfind(prefix, 0) == 0` is a prefix test: the kept file is named after its document
    // plus a conflict suffix.
    EXPECT_EQ(listed[1].filename().string().rfind("comicBooks.dat.conflict-", 0), 0u);
    EXPECT_EQ(platform::readFile(listed[1]), "theirs");
    // Nothing is shown: the log names where the other version went.
    EXPECT_TRUE(log.contains(listed[1].filename().string()));

    // Releasing the handle ends the subscription, so the later save adds no count.
    monitor.reset();
    ASSERT_FALSE(saveNow("comicBooks.dat", "again"));
    EXPECT_EQ(changes, 3) << "a dropped monitor hears nothing";
}

// A save that would replace a version the saver has not seen keeps that version beside the document.
TEST_F(CloudDocumentStoreTest, AGuardedSaveKeepsAVersionItsCallerHasNotSeen) {
    // One byte over the cap, so this current version cannot be read to compare against the
    // caller's digest.
    const std::string big(CloudDocumentStore::kMaxDocumentBytes + 1, 'x');
    struct Case {
        const char* what;
        std::optional<std::string> current; // nothing: no document yet
        std::optional<std::string> seen;    // the bytes whose digest the caller last saw
        bool kept;
    };
    // A version is kept only when there is a current document, its bytes differ from "ours", and
    // they are not the ones whose digest the caller passed. One too large to read is kept as well.
    const Case cases[] = {
        {"no document yet", std::nullopt, std::nullopt, false},
        {"the version last seen", "theirs", "theirs", false},
        {"already these bytes", "ours", std::nullopt, false},
        {"written elsewhere since", "theirs", "older", true},
        {"never seen", "theirs", std::nullopt, true},
        {"too large to compare", big, "older", true},
    };
    const auto docs = cloudRoot / "Documents";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty Documents folder.
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        if (c.current) {
            ASSERT_TRUE(platform::writeFileAtomically(docs / "comicBooks.dat", *c.current));
        }
        platform::Log::Capture log;
        std::optional<std::string> error = "not called", kept;
        // The digest of `seen` is passed only when the case has one. With nullopt the store treats
        // the current version as never seen.
        cloud.saveKeepingUnseen("comicBooks.dat", "ours",
                                c.seen ? std::optional(CloudDocumentStore::digest(*c.seen)) : std::nullopt,
                                [&](const auto& e, const auto& k) {
                                    error = e;
                                    kept = k;
                                });
        platform::RunLoop::main().drain();
        // In every case the save succeeds and the document ends up holding "ours".
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(platform::readFile(docs / "comicBooks.dat"), "ours");
        EXPECT_EQ(kept.has_value(), c.kept);
        if (!kept) continue;
        EXPECT_EQ(kept->rfind("comicBooks.dat.conflict-", 0), 0u) << *kept;
        // The kept file holds the bytes the document had before the save.
        EXPECT_EQ(platform::readFile(docs / *kept), c.current);
        EXPECT_TRUE(log.contains(*kept));
        // Kept as the store keeps resolved versions: listed, and no conflict.
        EXPECT_EQ(cloud.listFiles().size(), 2u);
        EXPECT_EQ(stateNow("comicBooks.dat").first, State::Normal);
    }
}

TEST_F(CloudDocumentStoreTest, ConflictCopiesASyncToolLeavesAreVersionsOfTheirDocument) {
    struct Case {
        const char* name;
        bool copyOfFavourites;
    };
    // Names sync tools give to conflict copies, together with near misses that must not be taken
    // for copies of comicBooks.dat.
    const Case cases[] = {
        {"comicBooks.sync-conflict-20261214-101500-ABC.dat", true},
        {"comicBooks (conflicted copy 2026-12-14).dat", true},
        {"comicBooks (Ann's conflicted copy 2026-12-14 101500).dat", true},
        // The store's own kept versions, other documents and near misses are not.
        {"comicBooks.dat.conflict-20261214T101500Z-1", false},
        {"comicHistroy.sync-conflict-20261214-101500-ABC.dat", false},
        {"comicBooksOld.sync-conflict-20261214-101500-ABC.dat", false},
        {"comicBooks.sync-conflict-20261214-101500-ABC.txt", false},
        {"comicBooks conflicted copy.dat", false},
        {".comicBooks.sync-conflict-20261214-101500-ABC.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(cloudRoot / "Documents");
        // The save succeeds even though Documents was just removed, and the next line writes into
        // the recreated folder.
        ASSERT_FALSE(saveNow("comicBooks.dat", "current"));
        { std::ofstream(cloudRoot / "Documents" / c.name, std::ios::binary) << "the other device's"; }
        // A matching copy counts as one conflict version and sets the conflict bit. Any other name
        // leaves the document Normal.
        EXPECT_EQ(stateNow("comicBooks.dat").first, c.copyOfFavourites ? State::InConflict : State::Normal);
        EXPECT_EQ(cloud.conflictVersionCount("comicBooks.dat"), c.copyOfFavourites ? 1u : 0u);
        cloud.resolveConflict("comicBooks.dat");
        platform::RunLoop::main().drain();
        EXPECT_EQ(stateNow("comicBooks.dat").first, State::Normal);
        EXPECT_EQ(retrieveNow("comicBooks.dat").bytes, "current");
        // Resolved, a copy is renamed like any other version and keeps its bytes; nothing else moves.
        std::vector<std::string> listed;
        for (const auto& file : cloud.listFiles())
            listed.push_back(file.filename().string());
        // The copy whose name begins with a dot is hidden from the listing, so only the document
        // is listed in that case.
        ASSERT_EQ(listed.size(), c.name[0] == '.' ? 1u : 2u);
        if (c.copyOfFavourites) {
            EXPECT_EQ(listed[1].rfind("comicBooks.dat.conflict-", 0), 0u) << listed[1];
            EXPECT_EQ(platform::readFile(cloudRoot / "Documents" / listed[1]), "the other device's");
        } else if (c.name[0] != '.') {
            // A name that is not a copy of the document stays in the folder under its own name.
            EXPECT_NE(std::find(listed.begin(), listed.end(), c.name), listed.end());
        }
    }
}

TEST_F(CloudDocumentStoreTest, ConflictCopyNamesComeFromTheSetting) {
    // The setting holds patterns separated by '|', with {stem} and {ext} placeholders and '*' as a
    // wildcard. It replaces the built-in patterns.
    platform::Preferences::standard().setString(CloudDocumentStore::kConflictPatternsSetting,
                                                "{stem}~theirs*{ext}|no stem here*");
    EXPECT_TRUE(CloudDocumentStore::isConflictCopy("comicBooks~theirs-2.dat", "comicBooks.dat"));
    EXPECT_FALSE(CloudDocumentStore::isConflictCopy("comicBooks.sync-conflict-1-2-A.dat", "comicBooks.dat"))
        << "the setting replaces the defaults";
    // The pattern with no {stem} placeholder matches nothing, not even its own literal text.
    EXPECT_FALSE(CloudDocumentStore::isConflictCopy("no stem here.dat", "comicBooks.dat"));
    // Wildcard characters in a document's name are taken literally.
    EXPECT_TRUE(CloudDocumentStore::isConflictCopy("a*b~theirs.dat", "a*b.dat"));
    // The '*' in the document's name matched only a literal '*', so "axxb" is not a copy.
    EXPECT_FALSE(CloudDocumentStore::isConflictCopy("axxb~theirs.dat", "a*b.dat"));
    // A name without an extension has an empty one.
    EXPECT_TRUE(CloudDocumentStore::isConflictCopy("notes~theirs", "notes"));
}

TEST_F(CloudDocumentStoreTest, ChangesBehindTheStoresBackReachTheMonitorsOnceOnTheMainQueue) {
    namespace fs = std::filesystem;
    constexpr const char* kFav = "comicBooks.dat";
    constexpr const char* kHis = "comicHistroy.dat";
    const fs::path docs = cloudRoot / "Documents";
    const std::string copy = "comicBooks.sync-conflict-20261214-101500-ABC.dat";
    ASSERT_FALSE(saveNow(kFav, "mine"));
    ASSERT_FALSE(saveNow(kHis, "mine"));
    std::vector<std::string> heard;
    bool offMain = false;
    // Each monitor records the name it was given and whether any call reached it off the main
    // thread.
    auto listen = [&](const char* name) {
        return cloud.monitorState(name, [&heard, &offMain, name](const platform::Notification&) {
            offMain = offMain || !platform::isMainThread();
            heard.push_back(name);
        });
    };
    auto fav = listen(kFav);
    auto his = listen(kHis);
    ASSERT_TRUE(fav && his);
    // Having at least one monitor starts the watch on the folder.
    ASSERT_TRUE(cloud.isWatchingFolder());

    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> heard;
    };
    // For each outside change, `heard` lists the documents that must be told, each exactly once.
    const Case cases[] = {
        {"replaced by a write then a rename", [&] { syncToolWrites(docs / kFav, "theirs"); }, {kFav}},
        {"rewritten in place, then replaced again",
         [&] {
             { std::ofstream(docs / kHis, std::ios::binary) << "edited"; }
             // Two changes to one document in a row must still produce a single notification.
             syncToolWrites(docs / kHis, "edited again");
         },
         {kHis}},
        {"a conflict copy appears beside it", [&] { syncToolWrites(docs / copy, "other device"); }, {kFav}},
        {"the conflict copy goes", [&] { fs::remove(docs / copy); }, {kFav}},
        {"removed", [&] { fs::remove(docs / kHis); }, {kHis}},
        {"the whole folder replaced",
         [&] {
             // The watch has to survive Documents being swapped for a new folder.
             fs::rename(docs, cloudRoot / "Documents.old");
             fs::create_directory(docs);
             syncToolWrites(docs / kFav, "from the new folder");
         },
         {kFav}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        c.change();
        // Waits for the documents to change: a late event of the case before may be pending too.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
            const auto pending = cloud.pendingFolderChanges();
            return std::all_of(c.heard.begin(), c.heard.end(), [&pending](const std::string& name) {
                return std::find(pending.begin(), pending.end(), name) != pending.end();
            });
        }));
        EXPECT_TRUE(heard.empty()) << "nothing is told before the folder has been quiet";
        // Moving the test clock past the settle time lets the drain deliver the held
        // notifications.
        clock.advanceBy(CloudDocumentStore::kChangeSettleSeconds);
        platform::RunLoop::main().drain();
        EXPECT_EQ(heard, c.heard);
    }
    // Every notification in all the cases came on the main thread.
    EXPECT_FALSE(offMain);

    // The store's own save is told at once, and its echo from the folder not again.
    heard.clear();
    // A save by the store itself notifies at once, with no settle wait.
    ASSERT_FALSE(saveNow(kFav, "ours"));
    EXPECT_EQ(heard, std::vector<std::string>{kFav});
    // The folder's echo of that save does show up as pending.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !cloud.pendingFolderChanges().empty(); }));
    clock.advanceBy(CloudDocumentStore::kChangeSettleSeconds);
    platform::RunLoop::main().drain();
    // After the settle time the echo is dropped, so the document is not told twice.
    EXPECT_EQ(heard, std::vector<std::string>{kFav});

    // The last monitor gone, nothing watches the folder any more.
    fav.reset();
    // The watch stays on while one monitor remains and stops when the last one is released.
    EXPECT_TRUE(cloud.isWatchingFolder());
    his.reset();
    EXPECT_FALSE(cloud.isWatchingFolder());
    syncToolWrites(docs / kFav, "unwatched");
    // With nothing watching, an outside write leaves nothing pending.
    EXPECT_TRUE(cloud.pendingFolderChanges().empty());
}

// A cloud folder is filled by a sync tool, so whatever is in it is outside input: links in it must not
// lead the store anywhere else on the disk.

namespace {

namespace fs = std::filesystem;

constexpr const char* kDocument = "comicBooks.dat";

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Returns every entry, links and dot-files included, sorted so the lists can be compared directly.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class CloudFolderLinksTest : public ServicesTest {
protected:
    // Creates a folder outside the cloud root with two files. The tests check that the store
    // neither moves nor reads them.
    void SetUp() override {
        ServicesTest::SetUp();
        outside = home.path() / "outside";
        fs::create_directories(outside);
        writeText(outside / "private.txt", "someone else's file");
        writeText(outside / "notes.txt", "and another");
        ASSERT_TRUE(cloud.isAvailable());
        docs = cloudRoot / CloudDocumentStore::kDocumentsFolder;
    }

    CloudDocumentStore& cloud = CloudDocumentStore::shared();
    fs::path outside;
    fs::path docs;
};

// A conflict version entry that is a link to an outside folder: resolving the conflict moved every
// file of that folder into "Documents".
TEST_F(CloudFolderLinksTest, VersionsLinkedOutsideAreNeitherListedNorMoved) {
    writeText(docs / kDocument, "current");
    struct Case {
        const char* what;
        fs::path link;   // made a link to the outside folder
        fs::path folder; // made a real folder first, when not empty
    };
    const fs::path versions = cloudRoot / CloudDocumentStore::kVersionsFolder;
    // The link is placed either at the document's own versions folder or at the versions folder as
    // a whole.
    const Case cases[] = {
        {"the document's versions folder", versions / kDocument, versions},
        {"the versions folder itself", versions, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(versions);
        if (!c.folder.empty()) fs::create_directories(c.folder);
        // Links the chosen place to the outside folder.
        fs::create_directory_symlink(outside, c.link);

        // Through the link no versions are found, so the document has no conflict bit.
        EXPECT_TRUE(cloud.conflictVersions(kDocument).empty());
        EXPECT_EQ(stateNow(kDocument).first & State::InConflict, 0u);
        cloud.resolveConflict(kDocument);
        platform::RunLoop::main().drain();

        // Resolving moved nothing: the outside folder still has its two files and Documents has
        // only the document.
        EXPECT_EQ(namesIn(outside), (std::vector<std::string>{"notes.txt", "private.txt"}));
        EXPECT_EQ(namesIn(docs), std::vector<std::string>{kDocument});
        // Writes the document again so the next case starts from the same contents.
        writeText(docs / kDocument, "current");
    }
    // A link among real versions is passed over; the real ones are kept beside the document.
    fs::remove_all(versions);
    // One real version file and one link to an outside file side by side. Only the real one counts
    // as a version.
    fs::create_directories(versions / kDocument);
    writeText(versions / kDocument / "1", "from another device");
    fs::create_symlink(outside / "private.txt", versions / kDocument / "2");
    ASSERT_EQ(cloud.conflictVersions(kDocument).size(), 1u);
    cloud.resolveConflict(kDocument);
    platform::RunLoop::main().drain();
    const auto listed = namesIn(docs);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].rfind("comicBooks.dat.conflict-", 0), 0u) << listed[1];
    // The link's target is left where it was.
    EXPECT_TRUE(fs::exists(outside / "private.txt"));
}

// A document that is a link (to an outside file, or to a /proc file that claims a size of 0 and reads
// on for gigabytes) is no document: not read, not listed, not in any state.
TEST_F(CloudFolderLinksTest, DocumentsThatAreLinksAreNotRead) {
    struct Case {
        const char* what;
        fs::path target;
    };
    // Link targets: an outside file, a /proc file that claims a size of 0, and a folder.
    const Case cases[] = {
        {"an outside file", outside / "private.txt"},
        {"the process's page map", "/proc/self/pagemap"},
        {"a folder", outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(docs / kDocument);
        // A folder target gets a directory link and a file target a file link.
        if (fs::is_directory(c.target))
            fs::create_directory_symlink(c.target, docs / kDocument);
        else
            fs::create_symlink(c.target, docs / kDocument);

        // Retrieve still calls back, with an error. The state query errs, the listing is empty,
        // the size reads 0 and monitoring is refused.
        const Retrieved r = retrieveNow(kDocument);
        EXPECT_TRUE(r.called);
        EXPECT_FALSE(r.bytes.has_value());
        EXPECT_TRUE(r.error.has_value());
        EXPECT_TRUE(stateNow(kDocument).second.has_value());
        EXPECT_TRUE(cloud.listFiles().empty());
        EXPECT_EQ(CloudDocumentStore::fileSize(docs / kDocument), 0u);
        EXPECT_EQ(cloud.monitorState(kDocument, [](const auto&) {}), nullptr);
    }
    // Saving replaces the link with a file of its own; the outside file keeps its bytes.
    fs::remove(docs / kDocument);
    fs::create_symlink(outside / "private.txt", docs / kDocument);
    // Saving over the link succeeds, and the document becomes a plain file holding the new bytes.
    EXPECT_EQ(saveNow(kDocument, "backup"), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(docs / kDocument));
    EXPECT_EQ(retrieveNow(kDocument).bytes, "backup");
    // The file the link pointed to keeps its own bytes.
    EXPECT_EQ(platform::readFile(outside / "private.txt"), "someone else's file");
}

// A document larger than the cap is refused by the bytes read, whatever its size said when asked.
TEST_F(CloudFolderLinksTest, ReadsStopAtTheCapCountedByBytesRead) {
    // A document exactly at the cap is read in full.
    writeText(docs / kDocument, std::string(CloudDocumentStore::kMaxDocumentBytes, 'x'));
    EXPECT_EQ(retrieveNow(kDocument).bytes->size(), CloudDocumentStore::kMaxDocumentBytes);
    { std::ofstream(docs / kDocument, std::ios::binary | std::ios::app) << 'y'; }
    const Retrieved r = retrieveNow(kDocument);
    EXPECT_FALSE(r.bytes.has_value());
    EXPECT_EQ(r.error, "the document is too large");
}

// "Documents" itself a link to an outside folder: backups were written to its target.
TEST_F(CloudFolderLinksTest, DocumentsFolderThatIsALinkMakesTheStoreUnavailable) {
    fs::remove_all(docs);
    // Documents becomes a link to the outside folder, which already holds a file under the
    // document's name.
    fs::create_directory_symlink(outside, docs);
    writeText(outside / kDocument, "outside bytes");

    // A linked Documents folder makes the whole store unavailable.
    EXPECT_FALSE(cloud.isAvailable());
    EXPECT_EQ(saveNow(kDocument, "backup"), "the cloud store is not available");
    EXPECT_FALSE(retrieveNow(kDocument).called);
    EXPECT_TRUE(stateNow(kDocument).second.has_value());
    EXPECT_TRUE(cloud.listFiles().empty());
    EXPECT_TRUE(cloud.conflictVersions(kDocument).empty());
    cloud.resolveConflict(kDocument);
    // Delete is refused, reporting through its `ok` field.
    EXPECT_FALSE(cloud.deleteDocument(kDocument).ok);
    platform::RunLoop::main().drain();
    // After the drain the outside folder has the same three files, and the document there keeps
    // its bytes.
    EXPECT_EQ(namesIn(outside), (std::vector<std::string>{kDocument, "notes.txt", "private.txt"}));
    EXPECT_EQ(platform::readFile(outside / kDocument), "outside bytes");
}
