#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/foundation/Inflate.h"

using namespace platform;

namespace {

std::string zlibCompress(std::string_view bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
             bytes.size());
    out.resize(size);
    return out;
}

// Bytes that do not compress, so a cut anywhere truly loses data.
std::string noise(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

} // namespace

TEST(Inflate, DetectsHeaderAndRejectsAnythingButCompleteStreams) {
    const std::string json = R"({"name":"漫画","chs":[1,2,3]})";
    const std::string gz = gzipCompress(json);
    const std::string z = zlibCompress(json);
    std::string damaged = gz;
    damaged[damaged.size() / 2] ^= 0x55;
    std::string badCrc = gz;
    badCrc[badCrc.size() - 6] ^= 0x01; // gzip trailer: CRC-32, then length

    struct Case {
        const char* what;
        std::string input;
        std::optional<std::string> expected;
    } cases[] = {
        {"gzip", gz, json},
        {"zlib", z, json},
        {"gzip of nothing", gzipCompress(""), ""},
        {"two gzip members", gz + gzipCompress("tail"), json + "tail"},
        {"empty input", "", std::nullopt},
        {"plain JSON", json, std::nullopt},
        {"gzip magic only", "\x1f\x8b", std::nullopt},
        {"gzip cut in header", gz.substr(0, 5), std::nullopt},
        {"gzip cut in body", gz.substr(0, gz.size() / 2), std::nullopt},
        {"gzip cut before trailer", gz.substr(0, gz.size() - 8), std::nullopt},
        {"gzip missing one trailer byte", gz.substr(0, gz.size() - 1), std::nullopt},
        {"zlib cut before checksum", z.substr(0, z.size() - 2), std::nullopt},
        {"flipped body byte", damaged, std::nullopt},
        {"wrong CRC", badCrc, std::nullopt},
        {"garbage after stream", gz + "garbage", std::nullopt},
        {"zero padding after stream", gz + std::string(4, '\0'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inflate(c.input), c.expected) << c.what;
}

TEST(Inflate, EveryTruncationOfALargeStreamFails) {
    const std::string original = noise(200000);
    const std::string gz = gzipCompress(original);
    ASSERT_EQ(inflate(gz), original);
    for (size_t cut = 0; cut < gz.size(); cut += 997)
        EXPECT_EQ(inflate(gz.substr(0, cut)), std::nullopt) << cut;
}

TEST(Inflate, OutputBeyondTheCapGivesNothing) {
    const std::string original(1 << 20, 'a'); // compresses about a thousandfold
    const std::string gz = gzipCompress(original);
    EXPECT_EQ(inflate(gz, original.size()), original);
    EXPECT_EQ(inflate(gz, original.size() - 1), std::nullopt);

    size_t saved = inflateOutputCap();
    EXPECT_EQ(saved, size_t{256} << 20);
    setInflateOutputCap(1000);
    EXPECT_EQ(inflate(gz), std::nullopt);
    EXPECT_EQ(inflate(gzipCompress("small")), "small");
    setInflateOutputCap(saved);
}
