// SIGTERM reaching the real inkshelf program while it is busy: it still saves the library and ends with
// status 0, whatever is running at the time.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "support/RealProgram.h"
#include "support/SavedLibrary.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;

// A catalogue far larger than the sample's: the first start's index build takes a while to store its rows.
constexpr int kComicsPerWebsite = 60'000;

// SQLite keeps a journal beside a database while a write transaction is open.
bool indexBeingWritten(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".db-journal") || name.ends_with(".db-wal")) return true;
    }
    return false;
}

class ProcessSignal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(RealProgram::binary())) << RealProgram::binary(); }

    // The archives written by the termination path, each one a library archive that reads back.
    static void expectLibrarySaved(const TempHome& home, const RealProgram& program) {
        expectLibraryArchivesReadBack();
        EXPECT_EQ(program.err().find("could not save"), std::string::npos) << program.err();
        auto log = platform::readFile(home.path() / "Library" / "Logs" / "inkshelf.log");
        ASSERT_TRUE(log);
        EXPECT_NE(log->find("terminated"), std::string::npos) << "the termination path ran";
    }
};

// The first start fetches the website's full index and stores every row of it off the main thread.
// SIGTERM while the index's answer is on its way, and while its rows are being stored.
TEST_F(ProcessSignal, SigtermDuringTheFirstIndexBuildSavesTheLibraryAndEndsWithStatusZero) {
    feedserver::FeedServer server(
        feedserver::FeedServerOptions{.catalogue = {.comicsPerWebsite = kComicsPerWebsite}});
    ASSERT_TRUE(server.start(0));
    enum class When { IndexAnswerHeld, RowsBeingStored };
    for (const When when : {When::IndexAnswerHeld, When::RowsBeingStored}) {
        SCOPED_TRACE(when == When::IndexAnswerHeld ? "answer held" : "rows being stored");
        TempHome home; // a first start each time; this process reads the program's files through it
        const fs::path indexFolder = ComicFileManager::getIndexStoreSavedDirectory();
        if (when == When::IndexAnswerHeld)
            server.setFault("/site/*/index.gz", feedserver::Fault{.hold = true});
        {
            RealProgram program({"--home", home.path().string(), "--config-base", server.baseUrl()},
                                home.path());
            ASSERT_TRUE(program.started());
            if (when == When::IndexAnswerHeld) {
                ASSERT_TRUE(eventually([&] { return server.heldCount() > 0 || !program.running(); }))
                    << program.err();
            } else {
                ASSERT_TRUE(eventually([&] { return indexBeingWritten(indexFolder) || !program.running(); }))
                    << program.err();
            }
            ASSERT_TRUE(program.running()) << program.err();
            EXPECT_EQ(program.terminate(), std::optional<int>(0)) << program.err();
            expectLibrarySaved(home, program);
        }
        server.clearFaults();
        server.releaseHeld();
    }
}

} // namespace
