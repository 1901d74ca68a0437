// A chapter of thousands of pages, served by the feed server: the reader asks for every page missing on
// disk, in order, but holds requests only for the few on their way, never one per page at once; its
// thumbnails are kept within a byte budget.

#include "ReaderFixture.h"

#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Reader/ReaderPageBatch.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ThumbnailStripView.h"
#include "support/Settle.h"

#include <algorithm>
#include <array>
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
        // Appended: GCC 12 at -O3 takes "," + text for an overlapping copy (-Wrestrict).
        for (int i = 0; i < kPages; ++i)
            list.append(i ? "," : "").append(R"({"pId":)") += std::to_string(i) + R"(,"pRef":"","pUrl":")" +
                                                              server->baseUrl() + "/long/" +
                                                              std::to_string(i) + R"(.jpg"})";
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

// Every page of the long chapter on disk, each of one colour that names it: the thumbnails kept stay within
// their byte budget however many pages arrive, an arriving one is kept in place, and the strip still shows
// each page's own thumbnail wherever it is scrolled to.
TEST_F(LongChapter, ThumbnailsStayWithinTheirBudgetAndTheStripShowsEachPagesOwn) {
    auto colourOf = [](int page) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(10 + page % 10 * 20),
                                      static_cast<uint8_t>(10 + page / 10 % 10 * 20),
                                      static_cast<uint8_t>(10 + page / 100 % 10 * 20)};
    };
    for (int i = 0; i < kPages; ++i) {
        auto image = platform::media::Image::blank(12, 16);
        const auto colour = colourOf(i);
        for (size_t p = 0; p < image.pixels.size(); p += 4) {
            std::copy(colour.begin(), colour.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(p));
            image.pixels[p + 3] = 255;
        }
        ASSERT_TRUE(platform::writeFileAtomically(longPagePath(i), *platform::media::encodePng(image)));
    }
    // The page whose colour a thumbnail shows; -1 for the placeholder or none.
    auto pageOf = [](const std::optional<platform::ui::Image>& image) {
        if (!image || !image->bitmap || !image->bitmap->isValid()) return -1;
        const uint8_t* px = image->bitmap->pixelAt(image->bitmap->width / 2, image->bitmap->height / 2);
        if (px[3] == 0) return -1;
        return (px[0] - 10 + 10) / 20 + (px[1] - 10 + 10) / 20 * 10 + (px[2] - 10 + 10) / 20 * 100;
    };
    auto settleThumbnails = [] {
        return testsupport::settle({platform::DispatchQueue::global(platform::QueuePriority::Low)});
    };
    // Nothing fetched (mobile data declined): only the files on disk show.
    platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
    open(makeReader(0, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    platform::ui::Presenter::shared().pressButton(0);
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    ASSERT_TRUE(settleThumbnails());
    const auto* thumbnails = &reader->thumbnails();
    ASSERT_EQ(thumbnails->count(), kPages);
    // The loader renders what the budget holds, from the chapter's start.
    EXPECT_EQ(thumbnails->kept(), thumbnails->room());
    EXPECT_LT(thumbnails->room(), static_cast<size_t>(kPages));
    EXPECT_LE(thumbnails->bytes(), thumbnails->budget());
    EXPECT_EQ(pageOf(thumbnails->at(0)), 0);
    EXPECT_EQ(pageOf(thumbnails->at(static_cast<int64_t>(thumbnails->room()) - 1)),
              static_cast<int>(thumbnails->room()) - 1);

    // Every page arrives (as the page pipeline reports each one written): kept in the same set, never past
    // the budget.
    for (int i = 0; i < kPages; ++i)
        reader->displayThumbnailOfBigImage(i);
    ASSERT_TRUE(settleThumbnails());
    EXPECT_EQ(&reader->thumbnails(), thumbnails);
    EXPECT_LE(thumbnails->bytes(), thumbnails->budget());

    // Scrolled far into the chapter and back: each thumbnail in view is its page's, rendered as it is shown,
    // while the thumbnails kept stay within the budget.
    auto strip = reader->thumbnailStrip();
    ASSERT_TRUE(strip);
    for (size_t at : {400u, 999u, 700u, 3u, 500u}) {
        SCOPED_TRACE(at);
        strip->setSelectedIndex(at, false);
        ASSERT_TRUE(settleThumbnails());
        const auto [first, end] = strip->indexesInView();
        ASSERT_LE(first, at);
        ASSERT_GT(end, at);
        for (size_t i = first; i < end; ++i)
            EXPECT_EQ(pageOf(strip->imageAtIndex(i)), static_cast<int>(i)) << i;
        EXPECT_LE(thumbnails->bytes(), thumbnails->budget());
    }
}

// A cached page list far longer than any real chapter's is not read while the reader is pushed: a worker
// reads and parses it, and it is then shown as a cached list is, before the network's answer.
TEST_F(LongChapter, ALongCachedPageListIsReadOnAWorkerAndShownBeforeTheNetworksAnswer) {
    const std::string link = catalogue().chapterLink(0, comic, chapter);
    std::string list = "[";
    // Appended: GCC 12 at -O3 takes "," + text for an overlapping copy (-Wrestrict).
    for (size_t i = 0; i < ChapterJson::kMaxPages; ++i)
        list.append(i ? "," : "").append(R"({"pId":)") += std::to_string(i) + R"(,"pRef":"","pUrl":")" +
                                                          server->baseUrl() + "/long/" + std::to_string(i) +
                                                          R"(.jpg"})";
    list += "]";
    auto cache = ComicFileManager::getjsonSavedPath(link);
    ASSERT_TRUE(cache);
    ASSERT_TRUE(platform::writeFileAtomically(*cache, platform::gzipCompress(list)));
    const std::string listPath = link.substr(server->baseUrl().size());
    server->setFault(listPath, feedserver::Fault{.hold = true});
    server->setFault("/long/*", feedserver::Fault{.hold = true});
    open(makeReader(0, comic, chapter));
    EXPECT_EQ(reader->setUpCount(), 0);
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->comicVolume()->countOfPages(), static_cast<int64_t>(ChapterJson::kMaxPages));
    // Then the network's list is asked for; it is still held.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return server->inFlight(listPath) == 1; }, 30));
    EXPECT_EQ(reader->setUpCount(), 1);
}
