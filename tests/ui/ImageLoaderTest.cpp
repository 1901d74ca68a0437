/*
 * Tests ImageLoader::shared() against a fake HTTP client. They check that only a view's latest
 * load sets its image, and that the memory cache is bounded by bytes while evicted covers return
 * from the disk cache. They also check that failed links are remembered until a retry is asked
 * for, that headers are fixed when a load starts, and that the disk cache files can be cleared.
 * The fixture puts the fake client in place of the shared HttpClient for each test. It then waits
 * for requests in flight to finish before putting the previous client back.
 */
#include "UiTestSupport.h"

#include <atomic>
#include <future>

#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/Md5.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace uitest {
namespace {

class ImageLoaderTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The previous shared client is kept so TearDown can restore it for later tests.
        m_previous = platform::HttpClient::shared();
        platform::HttpClient::setShared(http);
    }
    void TearDown() override {
        // Unblocks any handler still waiting on the gate; otherwise the wait for in-flight
        // requests could not end.
        release.set_value();
        // Requests are drained before the shared client is swapped back, so none finishes against
        // the wrong client.
        pump([&] { return ImageLoader::shared().requestsInFlight() == 0; });
        platform::HttpClient::setShared(m_previous);
        UiTest::TearDown();
    }
    static std::string png(int w, int h) {
        return *platform::media::encodePng(platform::media::Image::blank(w, h));
    }
    static bool pump(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, 10);
    }
    static std::string shownUrl(const ImageView& v) {
        return v.image() ? v.image()->url : std::string("<none>");
    }

    std::shared_ptr<platform::FakeHttpClient> http = std::make_shared<platform::FakeHttpClient>();
    std::promise<void> release;
    std::shared_ptr<platform::HttpClient> m_previous;
};

TEST_F(ImageLoaderTest, OnlyTheLatestLoadForAViewSetsItsImage) {
    const std::string a = "http://127.0.0.1:1/a.png", b = "http://127.0.0.1:1/b.png";
    // A shared future lets the copied handler wait on the same gate as the fixture's promise.
    auto gate = release.get_future().share();
    http->setHandler([gate, a](const platform::HttpRequest& r) {
        if (r.url == a) gate.wait(); // the earlier cover arrives last
        return platform::HttpResponse{200, {}, png(3, 2), {}, r.url};
    });
    // b answers at once with 4 × 4, unlike a's 3 × 2, so the size check below shows which response
    // was shown.
    http->setResponse(b, 200, png(4, 4));
    auto cell = std::make_shared<ImageView>(Rect{0, 0, 60, 80});
    int completions = 0;
    ImageLoader::shared().load(*cell, a, Image::named("placeholder"), {},
                               [&](auto&, auto&) { ++completions; });
    // The placeholder shows synchronously, before any response, and its url is empty.
    EXPECT_EQ(shownUrl(*cell), "") << "the placeholder shows at once";
    // The cell is reused for another row before the first cover came.
    ImageLoader::shared().load(*cell, b, std::nullopt, {}, [&](auto&, auto&) { ++completions; });
    EXPECT_FALSE(cell->image()) << "no placeholder: the reused cell shows nothing, not the old row's picture";
    ASSERT_TRUE(pump([&] { return cell->image().has_value(); }));
    EXPECT_EQ(shownUrl(*cell), b);
    EXPECT_EQ(cell->image()->size, (Size{4, 4}));

    // Lets a's delayed response arrive, to show it does not replace b's image.
    release.set_value();
    // A fresh promise is needed: TearDown sets the value again, and setting a satisfied promise a
    // second time throws std::future_error.
    release = {};
    ASSERT_TRUE(pump([&] { return ImageLoader::shared().requestsInFlight() == 0; }));
    platform::RunLoop::main().drain();
    EXPECT_EQ(shownUrl(*cell), b);
    EXPECT_EQ(completions, 1) << "the superseded load reports nothing";
}

// Covers are decoded at up to the screen's size: kept by count alone, a shelf of big ones held hundreds of
// megabytes. The memory keeps the newest within its bytes; the oldest come back from the disk cache.
TEST_F(ImageLoaderTest, TheMemoryKeepsCoversWithinItsBytes) {
    const int side = 700; // about 1.9 MB a cover
    // Four bytes per pixel: 700 × 700 × 4 = 1,960,000 bytes a cover.
    const size_t perCover = static_cast<size_t>(side) * side * 4;
    // Enough covers to overflow the memory budget by four, so eviction must happen.
    const size_t count = ImageLoader::kMemoryBytes / perCover + 4;
    std::vector<std::string> urls;
    for (size_t i = 0; i < count; ++i) {
        urls.push_back("http://127.0.0.1:1/big" + std::to_string(i) + ".png");
        http->setResponse(urls.back(), 200, png(side, side));
    }
    auto view = std::make_shared<ImageView>();
    for (const auto& url : urls) {
        bool done = false;
        ImageLoader::shared().load(*view, url, {}, {}, [&](auto&, auto&) { done = true; });
        ASSERT_TRUE(pump([&] { return done; }));
        // The budget holds after every single load, not just at the end.
        EXPECT_LE(ImageLoader::shared().memoryBytes(), ImageLoader::kMemoryBytes);
    }
    // Eviction leaves less than one cover's bytes unused below the budget.
    EXPECT_GE(ImageLoader::shared().memoryBytes(), ImageLoader::kMemoryBytes - perCover)
        << "the newest are kept";
    EXPECT_EQ(shownUrl(*view), urls.back());
    auto again = std::make_shared<ImageView>();
    // No callback and no pumping: the check right after expects the evicted cover to be shown
    // synchronously from the disk cache.
    ImageLoader::shared().load(*again, urls.front());
    EXPECT_EQ(shownUrl(*again), urls.front()) << "an evicted cover shows again from the disk cache";
    // The evicted cover was not fetched again.
    EXPECT_EQ(http->requestCount(urls.front()), 1u);
    EXPECT_LE(ImageLoader::shared().memoryBytes(), ImageLoader::kMemoryBytes);
}

TEST_F(ImageLoaderTest, AFailedLinkIsRetriedOnlyWhenAsked) {
    const std::string url = "http://127.0.0.1:1/missing.jpg";
    http->setResponse(url, 404, "");
    auto view = std::make_shared<ImageView>();
    std::string error;
    ImageLoader::shared().load(*view, url, {}, {}, [&](auto&, const std::string& e) { error = e; });
    ASSERT_TRUE(pump([&] { return !error.empty(); }));
    // A 404 marks the link as failed.
    EXPECT_TRUE(ImageLoader::shared().hasFailed(url));

    error.clear();
    // A load of a failed link reports "failed before" at once, without a new request.
    ImageLoader::shared().load(*view, url, {}, {}, [&](auto&, const std::string& e) { error = e; });
    EXPECT_EQ(error, "failed before");
    EXPECT_EQ(http->requestCount(url), 1u);

    http->setResponse(url, 200, png(2, 2));
    bool done = false;
    // retryFailed sends the request again; this time it succeeds, which also clears the failed
    // mark.
    ImageLoader::shared().load(*view, url, {}, ImageLoadOptions{.retryFailed = true, .headers = {}},
                               [&](auto&, auto&) { done = true; });
    ASSERT_TRUE(pump([&] { return done; }));
    EXPECT_EQ(http->requestCount(url), 2u);
    EXPECT_EQ(shownUrl(*view), url);
    EXPECT_FALSE(ImageLoader::shared().hasFailed(url));
}

TEST_F(ImageLoaderTest, HeadersAreTakenWhenTheLoadStartsAndCoversLandInTheDiskCache) {
    const std::string url = "http://127.0.0.1:1/cover.webp";
    http->setResponse(url, 200, png(5, 7));
    ImageLoader::shared().setDefaultHeader("Referer", "http://site-one/");
    ImageLoader::shared().setDefaultHeader("User-Agent", "Agent/1");
    auto button = std::make_shared<Button>();
    bool done = false;
    // Loads into the button's Normal state rather than an ImageView.
    ImageLoader::shared().load(*button, ControlState::Normal, url, {}, {},
                               [&](auto&, auto&) { done = true; });
    // Changed after the load began, so the request must carry the earlier Referer.
    ImageLoader::shared().setDefaultHeader("Referer", "http://site-two/"); // the next cover's website
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_EQ(http->requests().size(), 1u);
    auto headers = http->requests()[0].headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        std::make_pair(std::string("Referer"), std::string("http://site-one/"))),
              headers.end());
    ASSERT_TRUE(button->currentImage());
    EXPECT_EQ(button->currentImage()->url, url);

    // The disk cache file is named by the MD5 hex of the URL, under the caches folder's ImageCache
    // directory.
    EXPECT_TRUE(std::filesystem::exists(platform::Sandbox::caches() / "ImageCache" / platform::md5Hex(url)));
    // With memory cleared, the next load must come from disk; the request count stays at 1.
    ImageLoader::shared().clearMemory();
    auto again = std::make_shared<ImageView>();
    ImageLoader::shared().load(*again, url);
    EXPECT_EQ(shownUrl(*again), url) << "a disk-cached cover shows without a request";
    EXPECT_EQ(http->requestCount(url), 1u);
    // Clearing the disk cache reports success and leaves it at zero bytes.
    EXPECT_TRUE(ImageLoader::shared().clearDisk());
    EXPECT_EQ(ImageLoader::shared().diskCacheSize(), 0u);
}

} // namespace
} // namespace uitest
