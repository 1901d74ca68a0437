/*
 * Tests the page-download pieces one at a time. PageRequest builds the HTTP request for a page
 * link and judges the answer as Body, NoBody or Failed, either in one call or in two steps so that
 * decoding can run apart from the fetch. PageFileWriter then turns a Body result into a JPEG file
 * on disk. The helpers encode small gradient canvases into real JPEG and WebP bytes and build
 * canned responses, and a fake HTTP client records what would have been sent. File tests run in a
 * temporary home and restore the process-wide device settings and the write-failure limit around
 * each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Device.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/PageArt.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Outcome = PageRequest::Outcome;

// Encodes a w×h gradient at quality 80, so the result is real, decodable JPEG of a known width
// that later checks can compare against.
std::string jpegBytes(int w = 8, int h = 8) {
    feedserver::Canvas canvas(w, h);
    canvas.fillGradient(0x336699, 0x99ccff);
    return feedserver::encodeJpeg(canvas, 80);
}

// Same as jpegBytes but as WebP and with a different gradient, so its bytes never equal the JPEG
// helper's.
std::string webpBytes(int w = 8, int h = 8) {
    feedserver::Canvas canvas(w, h);
    canvas.fillGradient(0x993366, 0xffcc99);
    return feedserver::encodeWebp(canvas, 80.0f);
}

// A missing contentType leaves the header out entirely rather than sending an empty one, which the
// tables treat as its own case; transport failures use status 0 with the error text set.
platform::HttpResponse response(int status, std::optional<std::string> contentType, std::string body,
                                std::string error = {}) {
    platform::HttpResponse r;
    r.status = status;
    if (contentType) r.headers.emplace_back("Content-Type", *contentType);
    r.body = std::move(body);
    r.error = std::move(error);
    return r;
}

TEST(PageRequestTest, HeadersFollowRefererUserAgentAndWebsite) {
    // Extra headers sent only for the website named exactly "mangachan", in this order, after
    // Referer and User-Agent.
    const Headers browser{{"Accept", "image/png,image/*;q=0.8,*/*;q=0.5"},
                          {"Accept-Language", "zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3"},
                          {"Accept-Encoding", "gzip, deflate"},
                          {"Connection", "keep-alive"}};
    struct Row {
        std::string website, referer, userAgent;
        Headers expected;
    };
    // Appends tail after head, so the expected order for mangachan is Referer, User-Agent, then
    // the browser set.
    auto with = [](Headers head, const Headers& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // An empty referer or user agent drops that header instead of sending it empty; for example,
    // InkHarbor with only "UA/1" gets the single User-Agent header.
    const std::vector<Row> rows{
        {"InkHarbor", "http://r/", "UA/1", {{"Referer", "http://r/"}, {"User-Agent", "UA/1"}}},
        {"InkHarbor", "", "UA/1", {{"User-Agent", "UA/1"}}},
        {"InkHarbor", "http://r/", "", {{"Referer", "http://r/"}}},
        {"InkHarbor", "", "", {}},
        {"mangachan", "http://r/", "UA/1", with({{"Referer", "http://r/"}, {"User-Agent", "UA/1"}}, browser)},
        {"mangachan", "", "", browser},
        // Only that exact website name.
        {"Mangachan", "", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.website + " referer='" + row.referer + "' ua='" + row.userAgent + "'");
        auto request =
            PageRequest::pageRequest("http://127.0.0.1/p.jpg", row.referer, row.userAgent, row.website);
        EXPECT_EQ(request.url, "http://127.0.0.1/p.jpg");
        EXPECT_EQ(request.headers, row.expected);
        // Only url and headers are set by the builder; cache policy and timeout stay those of a
        // default HttpRequest.
        EXPECT_EQ(request.cachePolicy, platform::HttpRequest{}.cachePolicy);
        EXPECT_EQ(request.timeout, platform::HttpRequest{}.timeout);
    }
}

TEST(PageRequestTest, ResponsesAcceptedByLinkContentTypeAndStatus) {
    const std::string jpeg = jpegBytes();
    const std::string webp = webpBytes();
    const std::string html = "<html><body>502 Bad Gateway</body></html>";
    struct Row {
        const char* name;
        std::string url;
        platform::HttpResponse response;
        Outcome expected;
    };
    // Rows show that a listed image type, matched case-insensitively and ignoring parameters, is
    // accepted when the bytes decode, even if they are another format; missing or octet-stream
    // types fail on non-WebP links; a 200 carrying something that is not a picture is NoBody, not
    // Failed; 199, 300 and 404 all fail; a link ending in ".webp" skips the type check and keeps
    // raw bytes, but not when anything follows ".webp".
    const std::vector<Row> rows{
        {"jpeg", "http://h/1.jpg", response(200, "image/jpeg", jpeg), Outcome::Body},
        {"media type with parameters and capitals", "http://h/1.jpg",
         response(200, "Image/JPEG; charset=binary", jpeg), Outcome::Body},
        {"png type holding a jpeg decodes", "http://h/1.png", response(200, "image/png", jpeg),
         Outcome::Body},
        {"octet-stream on a .jpg link", "http://h/1.jpg", response(200, "application/octet-stream", jpeg),
         Outcome::Failed},
        {"no content type", "http://h/1.jpg", response(200, std::nullopt, jpeg), Outcome::Failed},
        {"html error page with status 200", "http://h/1.jpg", response(200, "text/html", html),
         Outcome::NoBody},
        {"listed type we cannot decode", "http://h/1.gif", response(200, "image/gif", "GIF89a...."),
         Outcome::NoBody},
        {"404", "http://h/1.jpg", response(404, "image/jpeg", jpeg), Outcome::Failed},
        {"199", "http://h/1.jpg", response(199, "image/jpeg", jpeg), Outcome::Failed},
        {"300", "http://h/1.jpg", response(300, "image/jpeg", jpeg), Outcome::Failed},
        {"transport error", "http://h/1.jpg", response(0, std::nullopt, "", "connection refused"),
         Outcome::Failed},
        {"webp with octet-stream", "http://h/1.webp", response(200, "application/octet-stream", webp),
         Outcome::Body},
        {"webp with no type at all", "http://h/1.webp", response(200, std::nullopt, webp), Outcome::Body},
        {"webp link, html body: raw bytes, judged when written", "http://h/1.webp",
         response(200, "text/html", html), Outcome::Body},
        {"webp link, 500", "http://h/1.webp", response(500, "image/webp", webp), Outcome::Failed},
        {"webp only at the very end of the link", "http://h/1.webp?x=1", response(200, "image/webp", webp),
         Outcome::Failed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument is the scale recorded on the decoded image, as the test below checks
        // with 2.
        auto result = PageRequest::acceptResponse(row.url, row.response, 2);
        EXPECT_EQ(result.outcome, row.expected);
        if (result.outcome == Outcome::Body) {
            // A Body holds exactly one of a decoded image or raw WebP bytes, never both and never
            // neither.
            EXPECT_TRUE(result.image.has_value() != result.webpBytes.has_value());
        }
        // Judged in two steps, as the download engine does to decode off the request thread: the first
        // step decodes nothing and fails only what the whole judgement fails.
        auto undecoded = PageRequest::acceptResponseUndecoded(row.url, row.response);
        EXPECT_FALSE(undecoded.image.has_value());
        // So a result that will become NoBody still passes the first step, and only
        // decodeImageBytes turns it into NoBody.
        EXPECT_EQ(undecoded.outcome == Outcome::Failed, row.expected == Outcome::Failed);
        auto decoded = PageRequest::decodeImageBytes(std::move(undecoded), 2);
        EXPECT_EQ(decoded.outcome, row.expected);
        EXPECT_EQ(decoded.image.has_value(), result.image.has_value());
        // The undecoded bytes carried between the two steps are not kept in the decoded result.
        EXPECT_FALSE(decoded.imageBytes.has_value());
    }
}

// A 10×6 JPEG decodes to width 10 with scale 2, while the WebP link returns its body byte for byte
// without decoding.
TEST(PageRequestTest, ImagePathDecodesAtScaleAndWebPKeepsRawBytes) {
    auto image =
        PageRequest::acceptResponse("http://h/a.jpg", response(200, "image/jpeg", jpegBytes(10, 6)), 2);
    ASSERT_TRUE(image.image);
    EXPECT_EQ(image.image->width, 10);
    EXPECT_EQ(image.image->scale, 2);
    const std::string webp = webpBytes();
    auto raw = PageRequest::acceptResponse("http://h/a.webp", response(200, "image/webp", webp), 2);
    ASSERT_TRUE(raw.webpBytes);
    EXPECT_EQ(*raw.webpBytes, webp);
}

// With Content-Encoding gzip the body is inflated before judging; a body that cannot be inflated
// is Failed rather than NoBody.
TEST(PageRequestTest, CompressedBodyIsInflatedAndDamagedOneFails) {
    auto gz = response(200, "image/jpeg", platform::gzipCompress(jpegBytes()));
    gz.headers.emplace_back("Content-Encoding", "gzip");
    EXPECT_EQ(PageRequest::acceptResponse("http://h/1.jpg", gz, 1).outcome, Outcome::Body);
    auto damaged = response(200, "image/jpeg", "not gzip at all");
    damaged.headers.emplace_back("Content-Encoding", "gzip");
    EXPECT_EQ(PageRequest::acceptResponse("http://h/1.jpg", damaged, 1).outcome, Outcome::Failed);
}

TEST(PageRequestTest, UnsafeRequestsFailWithoutBeingSent) {
    platform::FakeHttpClient client;
    // Every request that reaches the client would get a good JPEG, so any Failed in the rows comes
    // from the request check, not the answer.
    client.setHandler([](const platform::HttpRequest&) { return response(200, "image/jpeg", jpegBytes()); });
    struct Row {
        const char* name;
        platform::HttpRequest request;
    };
    const std::vector<Row> rows{
        {"CR LF in the referer",
         PageRequest::pageRequest("http://h/1.jpg", "http://r/\r\nX-Evil: 1", "", "s")},
        {"LF in the user agent", PageRequest::pageRequest("http://h/1.jpg", "", "UA\nX: 1", "s")},
        {"NUL in the referer", PageRequest::pageRequest("http://h/1.jpg", std::string("r\0x", 3), "", "s")},
        {"file link", PageRequest::pageRequest("file:///etc/passwd", "", "", "s")},
        {"ftp link", PageRequest::pageRequest("ftp://h/1.jpg", "", "", "s")},
        {"empty link", PageRequest::pageRequest("", "", "", "s")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PageRequest::perform(client, row.request, 1).outcome, Outcome::Failed);
    }
    // None of the rejected requests reached the client, while the https request below goes through
    // and is accepted.
    EXPECT_TRUE(client.requests().empty());
    EXPECT_EQ(
        PageRequest::perform(client, PageRequest::pageRequest("https://h/1.jpg", "r", "u", "s"), 1).outcome,
        Outcome::Body);
}

// The engine stores page answers in the URL cache itself, off the request thread: the client is asked not
// to, and only what it would have stored comes back for the cache.
TEST(PageRequestTest, UndecodedFetchLeavesTheCacheStoreToTheCaller) {
    const std::string jpeg = jpegBytes();
    platform::FakeHttpClient client;
    client.setResponse("http://h/ok.jpg", response(200, "image/jpeg", jpeg));
    client.setResponse("http://h/html.jpg", response(200, "text/html", "<html>oops</html>"));
    client.setResponse("http://h/gone.jpg", response(404, "image/jpeg", jpeg));
    struct Row {
        const char* url;
        Outcome outcome;
        // The value expected in the out-parameter after the call; nullopt means it was cleared.
        std::optional<std::string> cached;
    };
    const std::vector<Row> rows{
        {"http://h/ok.jpg", Outcome::Body, jpeg},
        {"http://h/html.jpg", Outcome::Body, "<html>oops</html>"}, // no picture, judged when written
        {"http://h/gone.jpg", Outcome::Failed, std::nullopt},
        {"http://h/unknown.jpg", Outcome::Failed, std::nullopt}, // a transport error
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        client.clearRequests();
        // Starts as "stale" so each row proves the call overwrites it: with the body for a 200,
        // even an HTML one, and with nullopt for a 404 or a link the fake client does not know.
        std::optional<std::string> cached = "stale";
        auto result =
            PageRequest::performUndecoded(client, PageRequest::pageRequest(row.url, "", "", "s"), cached);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(cached, row.cached);
        ASSERT_EQ(client.requests().size(), 1u);
        // By default the page request goes out with ReloadIgnoringLocalCacheData, so the client
        // itself neither reads nor stores the answer in its cache.
        EXPECT_EQ(client.requests()[0].cachePolicy, platform::CachePolicy::ReloadIgnoringLocalCacheData);
    }
    // A request that asks for another policy goes out as it is, and the client keeps handling its cache.
    auto request = PageRequest::pageRequest("http://h/ok.jpg", "", "", "s");
    // A policy set by the caller is sent unchanged, and cached stays empty because the client
    // keeps handling its own cache.
    request.cachePolicy = platform::CachePolicy::ReturnCacheElseLoad;
    client.clearRequests();
    std::optional<std::string> cached;
    EXPECT_EQ(PageRequest::performUndecoded(client, request, cached).outcome, Outcome::Body);
    EXPECT_FALSE(cached);
    EXPECT_EQ(client.requests().at(0).cachePolicy, platform::CachePolicy::ReturnCacheElseLoad);
}

// The device is reset before and after each test, and the write-failure limit is cleared, because
// both are process-wide and a setting left behind would change later tests; the home goes last,
// which removes the folder.
class PageFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        folder = home->path() / "pages";
        std::filesystem::create_directories(folder);
        platform::ui::Device::current().reset();
    }
    void TearDown() override {
        platform::setWriteFailureAfterBytesForTesting(std::nullopt);
        platform::ui::Device::current().reset();
        home.reset();
    }
    // Builds a Body result directly, skipping the request step, so writer tests choose which of
    // the image and the WebP bytes is set.
    static PageRequest::Result body(std::optional<platform::media::Image> image,
                                    std::optional<std::string> webp) {
        PageRequest::Result r;
        r.outcome = Outcome::Body;
        r.image = std::move(image);
        r.webpBytes = std::move(webp);
        return r;
    }
    // Counts every entry in the folder, including any temporary file, so tests can check that
    // nothing extra was left.
    size_t entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    std::unique_ptr<TempHome> home;
    std::filesystem::path folder;
};

// Pages are stored as JPEG whether they came as a decoded image or as raw WebP; widths 12 and 14
// show each file holds its own source.
TEST_F(PageFileWriterTest, WritesJpegFromImageOrWebP) {
    auto image = platform::media::decodeImage(jpegBytes(12, 20), 2);
    ASSERT_TRUE(image);
    ASSERT_TRUE(PageFileWriter::writePage(body(image, std::nullopt), folder / "a_1.jpg"));
    ASSERT_TRUE(PageFileWriter::writePage(body(std::nullopt, webpBytes(14, 9)), folder / "a_2.jpg"));
    for (auto [file, width] : {std::pair{"a_1.jpg", 12}, std::pair{"a_2.jpg", 14}}) {
        auto bytes = platform::readFile(folder / file);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(platform::media::imageFormatOf(*bytes), platform::media::ImageFormat::Jpeg);
        auto decoded = platform::media::decodeImage(*bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, width);
    }
}

// A 100×3000 page is written at height 1500 when the device reports 128 MiB of memory, and kept at
// 3000 with 2 GiB.
TEST_F(PageFileWriterTest, TallPageIsDownsizedOnlyOnLowMemoryDevices) {
    auto tall = platform::media::decodeImage(jpegBytes(100, 3000), 1);
    ASSERT_TRUE(tall);
    for (auto [memory, expectedHeight] :
         {std::pair{uint64_t{128} << 20, 1500}, std::pair{uint64_t{2} << 30, 3000}}) {
        platform::ui::Device::current().setPhysicalMemoryBytes(memory);
        ASSERT_TRUE(PageFileWriter::writePage(body(tall, std::nullopt), folder / "t.jpg"));
        auto decoded = platform::media::decodeImage(*platform::readFile(folder / "t.jpg"));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->height, expectedHeight);
    }
}

// A NoBody result writes nothing, and raw ".webp" bytes that are not a picture fail here, at write
// time, which is where the earlier tables leave them to be judged.
TEST_F(PageFileWriterTest, NothingToDrawWritesNothing) {
    PageRequest::Result noBody;
    noBody.outcome = Outcome::NoBody;
    EXPECT_FALSE(PageFileWriter::writePage(std::move(noBody), folder / "x_1.jpg"));
    // An error page fetched through a ".webp" link.
    EXPECT_FALSE(
        PageFileWriter::writePage(body(std::nullopt, std::string("<html>502</html>")), folder / "x_2.jpg"));
    EXPECT_EQ(entries(), 0u);
}

// With writes failing after 100 bytes, writePage returns false and leaves neither the page nor any
// temporary file in the folder.
TEST_F(PageFileWriterTest, InterruptedWriteLeavesNoPageFile) {
    auto image = platform::media::decodeImage(jpegBytes(64, 64), 1);
    ASSERT_TRUE(image);
    // The disk fills up a hundred bytes into the page.
    platform::setWriteFailureAfterBytesForTesting(100);
    EXPECT_FALSE(PageFileWriter::writePage(body(image, std::nullopt), folder / "c_1.jpg"));
    EXPECT_EQ(entries(), 0u) << "neither the page nor a temporary file may stay behind";

    // A page already there stays whole when its rewrite is interrupted.
    platform::setWriteFailureAfterBytesForTesting(std::nullopt);
    ASSERT_TRUE(PageFileWriter::writePage(body(image, std::nullopt), folder / "c_1.jpg"));
    auto before = platform::readFile(folder / "c_1.jpg");
    // A good page already sits at the path, so the interrupted rewrite must leave its old bytes
    // untouched and the folder holding only that one file.
    platform::setWriteFailureAfterBytesForTesting(100);
    EXPECT_FALSE(PageFileWriter::writePage(body(image, std::nullopt), folder / "c_1.jpg"));
    EXPECT_EQ(platform::readFile(folder / "c_1.jpg"), before);
    EXPECT_EQ(entries(), 1u);
}

} // namespace
