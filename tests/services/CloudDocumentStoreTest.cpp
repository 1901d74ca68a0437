#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ServicesFixture.h"
#include "platform/foundation/Preferences.h"
#include "platform/services/CloudDocumentStore.h"

using platform::CloudDocumentStore;
namespace State = platform::CloudDocumentState;

namespace {

struct Retrieved {
    bool called = false;
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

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
    std::optional<std::string> result = "not called";
    CloudDocumentStore::shared().saveAndClose(name, bytes, [&result](const auto& error) { result = error; });
    platform::RunLoop::main().drain();
    return result;
}

std::pair<unsigned, std::optional<std::string>> stateNow(const std::string& name) {
    std::pair<unsigned, std::optional<std::string>> result{99, "not called"};
    CloudDocumentStore::shared().documentState(name, [&result](unsigned s, const auto& e) {
        result = {s, e};
    });
    platform::RunLoop::main().drain();
    return result;
}

} // namespace

class CloudDocumentStoreTest : public ServicesTest {
protected:
    CloudDocumentStore& cloud = CloudDocumentStore::shared();
};

TEST_F(CloudDocumentStoreTest, UnavailableStoreDoesNothingAndRetrieveStaysSilent) {
    ASSERT_TRUE(saveNow("comicBooks.dat", "old").value_or("").empty());
    struct Case {
        const char* what;
        std::function<void()> makeUnavailable;
    };
    const Case cases[] = {
        {"switched off", [this] { cloud.setAvailable(false); }},
        {"no folder set", [this] { cloud.setRootForTesting(std::nullopt); }},
        {"folder missing", [this] { cloud.setRootForTesting(cloudRoot / "unmounted"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cloud.setAvailable(true);
        cloud.setRootForTesting(cloudRoot);
        c.makeUnavailable();
        EXPECT_FALSE(cloud.isAvailable());
        EXPECT_FALSE(retrieveNow("comicBooks.dat").called);
        EXPECT_TRUE(saveNow("comicBooks.dat", "new").has_value());
        EXPECT_EQ(cloud.monitorState("comicBooks.dat", [](const auto&) {}), nullptr);
    }
    cloud.setAvailable(true);
    cloud.setRootForTesting(cloudRoot);
    EXPECT_EQ(retrieveNow("comicBooks.dat").bytes, "old");
}

TEST_F(CloudDocumentStoreTest, FolderComesFromTheSettingAndMustBeAbsolute) {
    cloud.resetForTesting();
    EXPECT_FALSE(cloud.isAvailable());
    platform::Preferences::standard().setString(CloudDocumentStore::kFolderSetting, "relative/cloud");
    EXPECT_FALSE(cloud.isAvailable());
    platform::Preferences::standard().setString(CloudDocumentStore::kFolderSetting, cloudRoot.string());
    EXPECT_TRUE(cloud.isAvailable());
    EXPECT_TRUE(std::filesystem::is_directory(cloudRoot / "Documents"));
}

TEST_F(CloudDocumentStoreTest, SaveAndRetrieveRoundTripAfterTheCallReturns) {
    const std::string bytes("bplist00\0\x01\xff binary", 18);
    bool saved = false;
    cloud.saveAndClose("comicBooks.dat", bytes, [&saved](const auto& error) { saved = !error; });
    EXPECT_FALSE(saved) << "completions come through the main queue";
    platform::RunLoop::main().drain();
    EXPECT_TRUE(saved);

    auto r = retrieveNow("comicBooks.dat");
    EXPECT_EQ(r.bytes, bytes);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(stateNow("comicBooks.dat"), std::make_pair(State::Normal, std::optional<std::string>()));

    auto missing = retrieveNow("comicHistroy.dat");
    EXPECT_TRUE(missing.called);
    EXPECT_FALSE(missing.bytes);
    EXPECT_TRUE(missing.error);
    EXPECT_TRUE(stateNow("comicHistroy.dat").second);

    ASSERT_FALSE(saveNow("b.dat", "b"));
    std::filesystem::create_directories(cloudRoot / "Documents" / "folder");
    platform::writeFileAtomically(cloudRoot / "Documents" / ".hidden", "x");
    std::vector<std::string> listed;
    for (const auto& p : cloud.listFiles())
        listed.push_back(p.filename().string());
    EXPECT_EQ(listed, (std::vector<std::string>{"b.dat", "comicBooks.dat"}));
    EXPECT_EQ(CloudDocumentStore::fileSize(cloud.listFiles().back()), bytes.size());
}

TEST_F(CloudDocumentStoreTest, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* name : {"", ".", "..", "../escape.dat", "a/b.dat", ".versions"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(saveNow(name, "x").has_value());
        auto r = retrieveNow(name);
        EXPECT_FALSE(r.bytes);
        EXPECT_FALSE(cloud.deleteDocument(name));
    }
    EXPECT_FALSE(std::filesystem::exists(cloudRoot / "escape.dat"));
}

TEST_F(CloudDocumentStoreTest, ConflictIsReportedWatchedAndResolvedToTheCurrentVersion) {
    ASSERT_FALSE(saveNow("comicBooks.dat", "mine"));
    int changes = 0;
    auto monitor = cloud.monitorState("comicBooks.dat", [&changes](const platform::Notification& n) {
        EXPECT_EQ(n.userInfo.at("name").asString() ? *n.userInfo.at("name").asString() : "",
                  "comicBooks.dat");
        ++changes;
    });
    ASSERT_TRUE(monitor);
    EXPECT_EQ(cloud.monitorState("comicHistroy.dat", [](const auto&) {}), nullptr)
        << "only present documents";

    cloud.injectConflict("comicBooks.dat", "theirs");
    cloud.setExtraStateBits("comicBooks.dat", State::Closed);
    platform::RunLoop::main().drain();
    EXPECT_EQ(changes, 2);
    // In conflict and closed at once: the conflict bit is still there to test.
    EXPECT_EQ(stateNow("comicBooks.dat").first, State::InConflict | State::Closed);
    EXPECT_EQ(cloud.listFiles().size(), 1u) << "versions are not listed";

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
    EXPECT_EQ(listed[1].filename().string().rfind("comicBooks.dat.conflict-", 0), 0u);
    EXPECT_EQ(platform::readFile(listed[1]), "theirs");

    monitor.reset();
    ASSERT_FALSE(saveNow("comicBooks.dat", "again"));
    EXPECT_EQ(changes, 3) << "a dropped monitor hears nothing";
}
