// Seed corpora for the fuzz harnesses, made by the project's own writers and the feed server's
// catalogue: fuzz_make_seeds DIR writes DIR/<harness>/<n> files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <plist/plist.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/PropertyList.h"
#include "platform/media/ImageCodec.h"
#include "tools/feedserver/lib/Catalogue.h"
#include "tools/feedserver/lib/CatalogueDump.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, int> g_counts;

void seed(const fs::path& root, const std::string& harness, const std::string& bytes) {
    fs::create_directories(root / harness);
    const int n = g_counts[harness]++;
    (void)platform::writeFileAtomically(root / harness / std::to_string(n), bytes,
                                        platform::Durability::Unsynced);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Image seeds: pictures a few dozen pixels across in each form the decoders tell apart, each also cut in
// half. A page-sized seed costs a run under the sanitizers a tenth of a second; these take the same
// paths (headers, the limits and budget checks, entropy decoding, colour conversion, a file cut short)
// in well under a millisecond.
platform::media::Image seedPicture(int width, int height, bool translucent) {
    auto image = platform::media::Image::unset(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.pixelAt(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x * 37 + y * 91) & 0xFF);
            p[3] = translucent ? static_cast<uint8_t>((x + y) * 255 / (width + height)) : 255;
        }
    return image;
}

std::string jpegSeed(const platform::media::Image& image, int pixelFormat, int subsampling, int flags) {
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string bytes;
    if (encoder && tjCompress2(encoder, image.pixels.data(), image.width, 0, image.height, pixelFormat, &out,
                               &size, subsampling, 75, flags) == 0)
        bytes.assign(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    if (encoder) tjDestroy(encoder);
    return bytes;
}

// libpng's own writer, for the forms the application's writer (RGBA) does not make.
std::string pngSeed(int width, int height, png_uint_32 format, const void* pixels, const void* colours,
                    int colourCount) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    png.colormap_entries = static_cast<png_uint_32>(colourCount);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, colours)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, colours)) bytes.clear();
    bytes.resize(size);
    return bytes;
}

std::string webpSeed(const platform::media::Image& image, bool lossless) {
    uint8_t* out = nullptr;
    const size_t size =
        lossless
            ? WebPEncodeLosslessRGBA(image.pixels.data(), image.width, image.height, image.width * 4, &out)
            : WebPEncodeRGBA(image.pixels.data(), image.width, image.height, image.width * 4, 75, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

int writeGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

// A canvas of 12 x 10 with a frame of 9 x 7 at (2, 1): transparency in a graphics control block and a
// global colour map, or (interlaced) a colour map of the frame's own and a second frame after it.
std::string gifSeed(bool interlaced) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, writeGifBytes, &error);
    if (!gif) return {};
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, 12, 10, 2, 0, interlaced ? nullptr : map) == GIF_OK;
    const int frames = interlaced ? 2 : 1;
    for (int f = 0; ok && f < frames; ++f) {
        GraphicsControlBlock control{};
        control.TransparentColor = interlaced ? NO_TRANSPARENT_COLOR : 3;
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK &&
             EGifPutImageDesc(gif, 2, 1, 9, 7, interlaced, interlaced ? map : nullptr) == GIF_OK;
        std::vector<GifPixelType> line(9);
        for (int y = 0; ok && y < 7; ++y) {
            for (int x = 0; x < 9; ++x)
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x + y + f) % 4);
            ok = EGifPutLine(gif, line.data(), 9) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? bytes : std::string();
}

// The file cut short within its picture data, its header whole: halfway from the first scan of a JPEG or
// the first data chunk of a PNG, else at half its length.
std::string cutShort(const std::string& bytes) {
    size_t data = 0;
    for (const char* marker : {"\xFF\xDA", "IDAT"})
        if (const size_t at = bytes.find(marker, 2); at != std::string::npos && data == 0) data = at;
    return bytes.substr(0, data + (bytes.size() - data) / 2);
}

std::vector<std::string> imageSeeds() {
    const auto opaque = seedPicture(21, 13, false);
    const auto translucent = seedPicture(21, 13, true);
    std::vector<uint8_t> grey(21 * 13), indexed(21 * 13);
    std::vector<uint16_t> deep(size_t{21} * 13 * 4);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = opaque.pixels[i * 4 + 2];
        indexed[i] = static_cast<uint8_t>(i % 5);
    }
    for (size_t i = 0; i < deep.size(); ++i)
        deep[i] = static_cast<uint16_t>(translucent.pixels[i] * 257 + i % 7);
    const uint8_t palette[5 * 3] = {0, 0, 0, 255, 255, 255, 200, 30, 30, 30, 200, 30, 30, 30, 200};

    std::vector<std::string> whole = {
        platform::media::encodeJpeg(opaque, 0.75).value_or(""), // baseline 4:2:0, as pages are
        jpegSeed(opaque, TJPF_RGBA, TJSAMP_444, TJFLAG_PROGRESSIVE),
        jpegSeed(opaque, TJPF_RGBA, TJSAMP_GRAY, 0),
        jpegSeed(opaque, TJPF_CMYK, TJSAMP_422, 0),
        platform::media::encodePng(translucent).value_or(""),
        pngSeed(21, 13, PNG_FORMAT_GRAY, grey.data(), nullptr, 0),
        pngSeed(21, 13, PNG_FORMAT_LINEAR_RGB_ALPHA, deep.data(), nullptr, 0),
        pngSeed(21, 13, PNG_FORMAT_RGB_COLORMAP, indexed.data(), palette, 5),
        webpSeed(opaque, false),
        webpSeed(translucent, false), // lossy with an alpha plane
        webpSeed(translucent, true),
        gifSeed(false),
        gifSeed(true),
    };
    std::vector<std::string> seeds;
    for (const auto& bytes : whole) {
        if (bytes.empty()) continue;
        seeds.push_back(bytes);
        seeds.push_back(cutShort(bytes));
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];

    ComicBooksManager::Items items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl("http://127.0.0.1/detail/" + std::to_string(i));
        item->setComicName("Comic " + std::to_string(i));
        item->setWebsite("site");
        items.push_back(item);
    }
    seed(root, "fuzz_property_list", ComicBooksManager::archiveData(items));
    seed(root, "fuzz_property_list", ComicBooksManager::archiveData({}));
    // The same archive in the XML form the readers also take.
    {
        const std::string binary = ComicBooksManager::archiveData(items);
        plist_t node = nullptr;
        plist_from_bin(binary.data(), static_cast<uint32_t>(binary.size()), &node);
        char* xml = nullptr;
        uint32_t length = 0;
        if (node) plist_to_xml(node, &xml, &length);
        if (xml) seed(root, "fuzz_property_list", std::string(xml, length));
        if (xml) plist_to_xml_free(xml);
        plist_free(node);
    }
    seed(root, "fuzz_property_list",
         platform::binaryPropertyList(platform::Value(platform::Value::Dictionary{
             {"filterSources", platform::Value(platform::Value::Array{platform::Value("site")})},
             {"ageAlertShown", platform::Value(true)},
             {"count", platform::Value(7)}})));

    for (const char* command :
         {R"({"type":"tap","x":10,"y":20})", R"({"type":"swipe","x":1,"y":2,"direction":"left"})",
          R"({"type":"text","view":3,"text":"One \"Piece\""})", R"({"type":"alertButton","index":1})"}) {
        seed(root, "fuzz_display_input", command);
        seed(root, "fuzz_display_command", command);
    }
    for (const char* page :
         {"<html><head><title> Sample &amp; ad </title></head><body><a href=\"/next\">Next</a> "
          "<a class=x href='more.html'>More <b>here</b></a><a "
          "href=https://other.org/>Other</a></body></html>",
          "<a href=\"javascript:alert(1)\">bad</a><a href=#top>top</a><a href=//h/p>p</a>"})
        seed(root, "fuzz_web_page", page);

    // Preference files: the binary form the store writes and the XML form it also reads.
    for (const auto& entry : fs::directory_iterator(root / "fuzz_property_list"))
        if (auto bytes = platform::readFile(entry.path())) seed(root, "fuzz_preferences", *bytes);

    for (const char* response :
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
          "HTTP/1.1 301 Moved\r\nLocation: /page.json\r\nContent-Length: 0\r\n\r\n",
          "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n",
          "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n"})
        seed(root, "fuzz_http_response", response);

    // Request heads as the page sends them (its token is the harness's), and one with two Hosts.
    for (const char* head :
         {"GET /api/snapshot?token=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
          "Origin: http://127.0.0.1:8080\r\n\r\n",
          "POST /api/input HTTP/1.1\r\nHost: localhost:8080\r\nX-Inkshelf-Token: "
          "0123456789abcdef0123456789abcdef\r\nContent-Length: 2\r\n\r\n{}",
          "GET /?token=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nHost: "
          "evil.example\r\n\r\n"})
        seed(root, "fuzz_request_head", std::string("\x10\x05") + head);

    for (const auto& bytes : imageSeeds())
        seed(root, "fuzz_image", bytes);

    const fs::path dump = root / "catalogue";
    feedserver::CatalogueOptions options;
    options.comicsPerWebsite = 8;
    feedserver::Catalogue catalogue(options);
    feedserver::DumpLimits limits;
    limits.comicsPerWebsite = 8;
    limits.comicsWithPages = 1;
    limits.chaptersWithPages = 1;
    if (auto error = feedserver::dumpCatalogue(catalogue, dump, limits)) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", error->c_str());
        return 1;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dump)) {
        if (!entry.is_regular_file() || entry.file_size() > (size_t{1} << 20)) continue;
        const std::string path = entry.path().string();
        auto bytes = platform::readFile(entry.path());
        if (!bytes) continue;
        // Whole pages for the strip's size reader, which reads a file's first bytes and then more.
        if (endsWith(path, ".jpg") || endsWith(path, ".webp") || endsWith(path, ".png")) {
            if (g_counts["fuzz_strip_image_size"] < 12) seed(root, "fuzz_strip_image_size", *bytes);
            continue;
        }
        auto inflated = platform::inflate(*bytes);
        if (!inflated) continue;
        if (g_counts["fuzz_inflate"] < 20) seed(root, "fuzz_inflate", *bytes);
        // The harness's first byte: even for the gzip bytes as they are, odd for the document to compress.
        if (path.find("index") != std::string::npos && g_counts["fuzz_index_reader"] < 8) {
            seed(root, "fuzz_index_reader", '\0' + *bytes);
            seed(root, "fuzz_index_reader", '\1' + *inflated);
        }
        if (g_counts["fuzz_feed_records"] < 40) seed(root, "fuzz_feed_records", *inflated);
        if (g_counts["fuzz_page_documents"] < 20) seed(root, "fuzz_page_documents", *bytes);
        // The configuration's first byte: even for the gzip bytes, odd for the document itself.
        if (path.find("AppEntrance") != std::string::npos && g_counts["fuzz_configuration"] < 8) {
            seed(root, "fuzz_configuration", '\0' + *bytes);
            seed(root, "fuzz_configuration", '\1' + *inflated);
        }
    }
    fs::remove_all(dump);

    // Nesting far past what any reader takes, under the keys they read; gzip keeps the seeds small, and
    // the mutations go on from there (deeper, shallower, other keys).
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::string deepConfiguration =
        R"({"mangaSource": [{"lan": "English", "websites": [{"name": )" + deep + "}]}]}";
    const std::string deepRows = R"([{"name": "A", "genres": )" + deep + "}]";
    seed(root, "fuzz_configuration", '\0' + platform::gzipCompress(deepConfiguration));
    seed(root, "fuzz_index_reader", '\0' + platform::gzipCompress(deepRows));
    seed(root, "fuzz_feed_records", deepRows);
    seed(root, "fuzz_feed_records", R"({"chs": [{"cName": )" + deep + "}]}");
    seed(root, "fuzz_display_input", R"({"type":"tap","x":)" + deep + "}");
    for (const auto& [harness, count] : g_counts)
        std::printf("%s: %d seeds\n", harness.c_str(), count);
    return 0;
}
