#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>

#include "HeldBytes.h"
#include "platform/foundation/Inflate.h"
#include "tests/support/GzipBomb.h"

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

constexpr size_t kMiB = size_t{1} << 20;
// What inflating may hold beside its output: zlib's window and state, and the small output's buffer while it
// grows.
constexpr int64_t kMargin = 1 * kMiB;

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

// What inflating holds at its peak: a stream many times the cap is refused without its output ever being
// held past the cap, and one within the cap is held once (no doubled buffer, no old copy beside the new one).
TEST(InflateMemory, AStreamManyTimesTheCapIsRefusedHoldingLessThanTheCap) {
    struct Case {
        const char* what;
        size_t cap;
        size_t blanks;
    };
    const Case cases[] = {
        {"64 times a 4 MiB cap", 4 * kMiB, 256 * kMiB},
        {"one byte past a 16 MiB cap", 16 * kMiB, 16 * kMiB + 1},
        {"twice a cap smaller than the size inflated at once", kMiB / 2, kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bomb = testsupport::gzipOfBlanks(c.blanks);
        std::optional<std::string> inflated;
        const int64_t peak = foundationtest::peakHeldBy([&] { inflated = inflate(bomb, c.cap); });
        EXPECT_FALSE(inflated);
        EXPECT_LE(peak, static_cast<int64_t>(c.cap) + kMargin);
    }
}

TEST(InflateMemory, AStreamWithinTheCapIsHeldOnceWhateverItsSize) {
    struct Case {
        const char* what;
        size_t size;
        size_t cap;
    };
    const Case cases[] = {
        {"exactly the cap", 8 * kMiB, 8 * kMiB},
        {"well within the cap", 6 * kMiB + 7, 256 * kMiB},
        {"about the size inflated at once", 1 * kMiB, 256 * kMiB},
        {"just past it", 1 * kMiB + 1, 256 * kMiB},
        {"small", 1000, 256 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = noise(c.size);
        const std::string gz = platform::gzipCompress(original);
        std::optional<std::string> inflated;
        const int64_t peak = foundationtest::peakHeldBy([&] { inflated = inflate(gz, c.cap); });
        ASSERT_TRUE(inflated);
        EXPECT_TRUE(*inflated == original);
        EXPECT_LE(peak, static_cast<int64_t>(c.size) + kMargin);
        // One byte less of cap refuses it.
        EXPECT_FALSE(inflate(gz, c.size - 1));
    }
}

TEST(InflateMemory, LargeStreamsKeepEveryRuleOfSmallOnes) {
    const std::string a = noise(5 * kMiB);
    const std::string b = noise(3 * kMiB + 11);
    const std::string gz = platform::gzipCompress(a);
    // Two gzip members, as `cat a.gz b.gz` makes: one document.
    EXPECT_TRUE(inflate(gz + platform::gzipCompress(b)) == a + b);
    // Cut short, damaged, or followed by anything else: nothing, though the measured size was within the cap.
    EXPECT_FALSE(inflate(gz.substr(0, gz.size() - 1)));
    EXPECT_FALSE(inflate(gz.substr(0, gz.size() / 2)));
    std::string damaged = gz;
    damaged[damaged.size() - 6] ^= 0x01; // the trailer's CRC-32
    EXPECT_FALSE(inflate(damaged));
    EXPECT_FALSE(inflate(gz + "garbage"));
}
