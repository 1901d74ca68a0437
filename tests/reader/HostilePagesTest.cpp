// A chapter of pages far larger than any screen, and a last page of a few bytes declaring a picture of
// hundreds of megabytes, served by the feed server and read through the reader's own page pipeline and
// page views.

#include "ReaderFixture.h"

#include "Classes/Detail/PageRequest.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageScrollView.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "support/HostileImages.h"

using namespace readertest;

namespace {

constexpr int kSide = 4000;      // 64 MB each, decoded whole
constexpr int kBombSide = 10000; // 400 MB, decoded whole

// A real picture of kSide × kSide: a JPEG of a few dozen kilobytes, as flat pages compress.
std::string largePage() {
    auto bytes = platform::media::encodeJpeg(platform::media::Image::blank(kSide, kSide), 0.7);
    return bytes.value_or("");
}

class HostilePages : public ChapterTest {
protected:
    void SetUp() override {
        ChapterTest::SetUp();
        // The same catalogue again, its page images replaced by bombs.
        m_root = home->path() / "served";
        const std::string large = largePage();
        ASSERT_FALSE(large.empty());
        const std::string bomb = hostile::losslessWebPBomb(kBombSide, kBombSide);
        // Padded with zeros past the pixels-per-byte rule: only what the codec itself holds can refuse it.
        const std::string paddedBomb = bomb + std::string(12'000 - bomb.size(), '\0');
        for (int page = 0; page < pages; ++page) {
            const auto file =
                m_root / std::filesystem::path(imagePath(0, comic, chapter, page)).relative_path();
            ASSERT_TRUE(platform::createDirectories(file.parent_path()));
            ASSERT_TRUE(platform::writeFileAtomically(file, page == bombPage()         ? bomb
                                                            : page == paddedBombPage() ? paddedBomb
                                                                                       : large));
        }
        // Room for every page of the batch to be brought down at once: on a slow (sanitizer) run, pages
        // waiting their turn in the budget would give up before the test looks at them.
        platform::media::BitmapBudget::setCapacity(platform::media::BitmapBudget::inUse() + (1LL << 30));
        server->stop();
        server = std::make_unique<feedserver::FeedServer>(feedserver::FeedServerOptions{.root = m_root});
        ASSERT_TRUE(server->start());
        platform::MirrorSettings::setAllBaseUrls(server->baseUrl());
        writeConfiguration(catalogue().configDocument());
    }
    void TearDown() override {
        platform::media::BitmapBudget::setCapacity(m_savedCapacity);
        ChapterTest::TearDown();
    }

    // The page view of the page shown.
    std::shared_ptr<ImageScrollView> shownPage() const {
        auto container = reader->pageViewController();
        if (!container || container->viewControllers().empty()) return nullptr;
        auto shown = std::dynamic_pointer_cast<ImageViewController>(container->viewControllers()[0]);
        return shown ? shown->scrollView() : nullptr;
    }

    int bombPage() const { return pages - 1; }
    int paddedBombPage() const { return pages - 2; }
    bool isBomb(int page) const { return page == bombPage() || page == paddedBombPage(); }

    std::filesystem::path m_root;
    int64_t m_savedCapacity = platform::media::BitmapBudget::capacity();
};

} // namespace

TEST_F(HostilePages, HugePagesAreKeptAndShownNoLargerThanTheScreenNeedsAndABombIsRefused) {
    openChapter();
    // The bombs were refused, from the header or from what their decode would hold: no page file holds
    // them.
    EXPECT_FALSE(platform::readFile(pagePath(0, comic, chapter, bombPage())));
    EXPECT_FALSE(platform::readFile(pagePath(0, comic, chapter, paddedBombPage())));
    // Every other page file was written, brought down to what a page file may hold.
    for (int page = 0; page < pages; ++page) {
        if (isBomb(page)) continue;
        auto bytes = platform::readFile(pagePath(0, comic, chapter, page));
        ASSERT_TRUE(bytes) << "page " << page;
        auto size = platform::media::imageSizeOf(*bytes);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, (platform::media::ImageSize{PageRequest::kPageFileFit.maxWidth,
                                                     PageRequest::kPageFileFit.maxWidth}));
    }
    // The page shown holds a bitmap of the screen's long side (or the codec's own reduction just above it),
    // its size in points the page's.
    auto page = shownPage();
    ASSERT_TRUE(page);
    // The page's picture is decoded off the main thread once its file is in.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return page->showsImage(); }, kWaitLimitSeconds))
        << "the shown page never showed its picture";
    auto bitmap = page->zoomImageView()->image()->bitmap;
    ASSERT_TRUE(bitmap);
    const auto& screen = platform::ui::Screen::main();
    const int longSide = static_cast<int>(std::ceil(screen.longSide() * screen.scale()));
    EXPECT_GE(bitmap->width, longSide);
    EXPECT_LE(bitmap->width, longSide * platform::media::kScreenCodecSlack);
    EXPECT_EQ(bitmap->height, bitmap->width);
    EXPECT_NEAR(bitmap->pointWidth(), PageRequest::kPageFileFit.maxWidth / screen.scale(), 1);
    // Once the thumbnails are drawn, what the reader holds in bitmaps is far below one page decoded whole.
    ASSERT_TRUE(waitOffMain("the thumbnails", [] {
        platform::DispatchQueue::global()->waitAll();
        platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
    }));
    EXPECT_LT(platform::media::BitmapBudget::inUse(), 64LL << 20);
}

TEST_F(HostilePages, APageTheBitmapBudgetCannotTakeShowsTheFailedPageButton) {
    openChapter();
    // Read again with the page files on disk and no room left for a page's bitmap.
    reader->willGoToShelfView();
    nav->popViewController(false);
    ASSERT_TRUE(settle());
    reader.reset();
    ASSERT_TRUE(drainMain("the reader to go"));
    // Room for the thumbnails' small decodes, none for a page of the screen's size.
    platform::media::BitmapBudget::setCapacity(platform::media::BitmapBudget::inUse() + (4 << 20));
    openChapter();
    auto page = shownPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->showsImage());
    ASSERT_TRUE(page->errorImageView());
    EXPECT_FALSE(page->errorImageView()->isHidden());
    EXPECT_FALSE(page->radialView() && page->radialView()->superview() && !page->radialView()->isHidden());
}
