// A cloud folder is filled by a sync tool, so its layout is outside input: entries of the wrong kind
// where the store expects a document, its versions or its folders. Each layout gives an answer (an
// error, or the store unavailable), never a hang or a read of something that is no document, and a
// save afterwards either works or says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "ServicesFixture.h"
#include "platform/services/CloudDocumentStore.h"

using platform::CloudDocumentStore;

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "comicBooks.dat";

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

struct Answer {
    bool called = false;
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

} // namespace

class CloudFolderHostileTest : public ServicesTest {
protected:
    CloudDocumentStore& cloud = CloudDocumentStore::shared();

    Answer retrieveNow() {
        Answer a;
        cloud.retrieve(kName, [&a](const auto& bytes, const auto& error) {
            a.called = true;
            a.bytes = bytes;
            a.error = error;
        });
        platform::RunLoop::main().drain();
        return a;
    }

    std::optional<std::string> saveNow(const std::string& bytes) {
        std::optional<std::string> result = "not called";
        cloud.saveAndClose(kName, bytes, [&result](const auto& error) { result = error; });
        platform::RunLoop::main().drain();
        return result;
    }
};

TEST_F(CloudFolderHostileTest, LayoutsOfTheWrongKindGiveAnAnswerAndNoDocument) {
    const fs::path docs = cloudRoot / CloudDocumentStore::kDocumentsFolder;
    const fs::path versions = cloudRoot / CloudDocumentStore::kVersionsFolder;
    struct Case {
        const char* layout;
        std::function<void()> make;
        bool available; // the store still offers itself
        bool saves;     // a save afterwards stores the document
    };
    const Case cases[] = {
        {"the document is a folder", [&] { fs::create_directories(docs / kName / "inside"); }, true, false},
        {"the document is a named pipe", [&] { ASSERT_EQ(::mkfifo((docs / kName).c_str(), 0600), 0); }, true,
         true},
        {"a conflict copy is a named pipe",
         [&] { ASSERT_EQ(::mkfifo((docs / "comicBooks.sync-conflict-1.dat").c_str(), 0600), 0); }, true,
         true},
        {"a conflict copy is a folder",
         [&] { fs::create_directories(docs / "comicBooks (conflicted copy 1).dat"); }, true, true},
        {"the versions folder is a file", [&] { writeFile(versions, "not a folder"); }, true, true},
        {"a version is a named pipe",
         [&] {
             fs::create_directories(versions / kName);
             ASSERT_EQ(::mkfifo((versions / kName / "1").c_str(), 0600), 0);
         },
         true, true},
        {"Documents is a file",
         [&] {
             fs::remove_all(docs);
             writeFile(docs, "not a folder");
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        fs::remove_all(docs);
        fs::remove_all(versions);
        ASSERT_TRUE(cloud.isAvailable());
        c.make();

        EXPECT_EQ(cloud.isAvailable(), c.available);
        const Answer got = retrieveNow();
        EXPECT_FALSE(got.bytes.has_value());
        if (c.available) {
            EXPECT_TRUE(got.error.has_value());
        }
        for (const auto& file : cloud.listFiles())
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        for (const auto& version : cloud.conflictVersions(kName))
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(version))) << version;
        cloud.resolveConflict(kName);
        platform::RunLoop::main().drain();

        const auto saved = saveNow("backup");
        if (c.saves) {
            EXPECT_EQ(saved, std::nullopt);
            EXPECT_EQ(retrieveNow().bytes, "backup");
        } else {
            EXPECT_TRUE(saved.has_value());
        }
    }
    fs::remove_all(docs);
    fs::remove_all(versions);
}
