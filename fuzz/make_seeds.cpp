// Seed corpora for the fuzz harnesses, made by the project's own writers and the feed server's
// catalogue: fuzz_make_seeds DIR writes DIR/<harness>/<n> files.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <plist/plist.h>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/PropertyList.h"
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
        if (endsWith(path, ".jpg") || endsWith(path, ".webp") || endsWith(path, ".png")) {
            if (g_counts["fuzz_image"] < 12) seed(root, "fuzz_image", *bytes);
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
