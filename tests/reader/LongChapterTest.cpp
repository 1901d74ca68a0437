// A chapter of thousands of pages, served by the feed server: the reader asks for every page missing on
// disk, in order, but holds requests only for the few on their way, never one per page at once.

#include "ReaderFixture.h"

#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Reader/ReaderPageBatch.h"

#include <set>

using namespace readertest;

namespace {

constexpr int kPages = 1000;
constexpr int kThreads = 2;

class LongChapter : public ChapterTest {
protected:
    void SetUp() override {
        ChapterTest::SetUp();
        // The same catalogue again, the chapter's page list replaced by a long one whose pages are not
        // served (each answer a 404 once the hold is lifted).
        m_root = home->path() / "served";
        server->stop();
        server = std::make_unique<feedserver::FeedServer>(feedserver::FeedServerOptions{.root = m_root});
        ASSERT_TRUE(server->start());
        platform::MirrorSettings::setAllBaseUrls(server->baseUrl());
        writeConfiguration(catalogue().configDocument());
        const std::string link = catalogue().chapterLink(0, comic, chapter);
        std::string list = "[";
        for (int i = 0; i < kPages; ++i)
            list += (i ? "," : "") + std::string(R"({"pId":)") + std::to_string(i) +
                    R"(,"pRef":"","pUrl":")" + server->baseUrl() + "/long/" + std::to_string(i) + R"(.jpg"})";
        list += "]";
        const auto file = m_root / link.substr(server->baseUrl().size() + 1);
        ASSERT_TRUE(platform::createDirectories(file.parent_path()));
        ASSERT_TRUE(platform::writeFileAtomically(file, platform::gzipCompress(list)));
        prefs().setInteger("downloadThread", kThreads);
    }

    // The file page i is written to.
    std::string longPagePath(int i) const {
        auto name = ComicFileManager::getImageNameByChapter(catalogue().chapter(0, comic, chapter).name,
                                                            std::to_string(i));
        return ComicFileManager::getMangaImageSavePathByWebsite(siteName(0), catalogue().comic(0, comic).name,
                                                                name)
            .value_or("");
    }

    std::filesystem::path m_root;
};

} // namespace

TEST_F(LongChapter, PagesAreAskedForAFewAtATimeAndEveryMissingPageInTurn) {
    // The pages already on disk are more than one turn looks at.
    constexpr int kOnDisk = 3 * static_cast<int>(ReaderPageRules::kPagesLookedAtPerTurn) + 10;
    for (int i = 0; i < kOnDisk; ++i)
        ASSERT_TRUE(platform::writeFileAtomically(longPagePath(i), "page"));
    server->setFault("/long/*", feedserver::Fault{.hold = true});
    open(makeReader(0, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_EQ(reader->comicVolume()->countOfPages(), kPages);
    // The first requests wait at the server; behind them only a few more are built.
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return server->inFlight("/long/") >= kThreads; }, 30));
    auto queue = reader->downloadQueue();
    ASSERT_TRUE(queue);
    const size_t ahead = ReaderPageRules::kRequestsAheadPerThread * kThreads;
    EXPECT_LE(queue->operationCount(), ahead);
    // Every page on disk is counted while the first requests wait; the missing ones stay pending.
    EXPECT_TRUE(
        platform::RunLoop::main().runUntil([&] { return reader->pendingPageWork() == kPages - kOnDisk; }, 30))
        << reader->pendingPageWork();
    EXPECT_LE(queue->operationCount(), ahead);

    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    // Every missing page was asked for once, the ones on disk never.
    const auto asked = server->requestsMatching("/long/*");
    EXPECT_EQ(asked.size(), static_cast<size_t>(kPages - kOnDisk));
    std::set<std::string> paths;
    for (const auto& r : asked)
        paths.insert(r.path);
    EXPECT_EQ(paths.size(), asked.size());
    EXPECT_FALSE(paths.count("/long/0.jpg"));
    EXPECT_TRUE(paths.count("/long/" + std::to_string(kOnDisk) + ".jpg"));
    EXPECT_TRUE(paths.count("/long/" + std::to_string(kPages - 1) + ".jpg"));
}

TEST_F(LongChapter, LeavingStopsTheRequestsNotYetBuilt) {
    server->setFault("/long/*", feedserver::Fault{.hold = true});
    open(makeReader(0, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return server->inFlight("/long/") >= kThreads; }, 30));
    auto queue = reader->downloadQueue();
    ASSERT_TRUE(queue);
    reader->willGoToShelfView();
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(waitOffMain("the running requests", [queue] { queue->waitAll(); }));
    ASSERT_TRUE(drainMain("the answers"));
    // Only the requests running when the reader was left went out.
    EXPECT_EQ(server->requestsMatching("/long/*").size(), static_cast<size_t>(kThreads));
}
