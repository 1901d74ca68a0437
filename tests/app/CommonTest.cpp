#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/App/Common.h"
#include "network/LoopbackServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Device.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Installs an HTTP client for one test and puts the earlier one back.
class ScopedHttpClient {
public:
    explicit ScopedHttpClient(std::shared_ptr<platform::HttpClient> client)
        : m_previous(platform::HttpClient::shared()) {
        platform::HttpClient::setShared(std::move(client));
    }
    ~ScopedHttpClient() { platform::HttpClient::setShared(m_previous); }

private:
    std::shared_ptr<platform::HttpClient> m_previous;
};

class CommonHttpTest : public ::testing::Test {
protected:
    // One server for the suite: stopping one waits out the keep-alive connections the client pools.
    static void SetUpTestSuite() { s_server = new LoopbackServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    static inline LoopbackServer* s_server = nullptr;
    LoopbackServer& server = *s_server;
    ScopedHttpClient client{std::make_shared<platform::CurlHttpClient>()};
};

TEST_F(CommonHttpTest, RefererHeaderIsSentOnlyWhenGiven) {
    struct Case {
        const char* referer;
        bool sent;
    } cases[] = {{"http://127.0.0.1/site/", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referer);
        auto body = Common::urlCollectionSynchronousWithRefer(c.referer, server.url("/echo"));
        ASSERT_TRUE(body);
        auto headers = nlohmann::json::parse(*body);
        EXPECT_EQ(headers.contains("referer"), c.sent);
        if (c.sent) {
            EXPECT_EQ(headers["referer"], c.referer);
        }
    }
    platform::HttpRequest request = Common::urlRequestWithRefer("", "http://127.0.0.1/x");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.cachePolicy, platform::CachePolicy::UseProtocol);
    EXPECT_GT(request.timeout, 0); // a stalled feed host must not hold the index queue for ever
}

TEST_F(CommonHttpTest, SynchronousGetReturnsAnErrorPageBodyButNothingWithoutAResponse) {
    EXPECT_EQ(Common::urlCollectionSynchronousWithRefer("r", server.url("/status/404")), "not here");
    EXPECT_EQ(Common::urlCollectionSynchronousWithRefer("r", "not a link"), std::nullopt);

    auto fake = std::make_shared<platform::FakeHttpClient>();
    ScopedHttpClient fakeClient(fake);
    fake->setResponse("http://127.0.0.1/empty", 200, "");
    platform::HttpResponse cut;
    cut.status = 200;
    cut.body = "{\"chs\": [";
    cut.error = "transfer closed with bytes remaining";
    fake->setResponse("http://127.0.0.1/cut", cut);
    EXPECT_EQ(Common::urlCollectionSynchronousWithRefer("", "http://127.0.0.1/empty"), "");
    EXPECT_EQ(Common::urlCollectionSynchronousWithRefer("", "http://127.0.0.1/cut"), std::nullopt);
    EXPECT_EQ(Common::urlCollectionSynchronousWithRefer("", "http://127.0.0.1/unrouted"), std::nullopt);
}

TEST(Common, SizesOnDiskInWholeMiBAndBytes) {
    TempHome home;
    const fs::path root = home.path() / "sizes";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, size_t>> files;
        uint64_t mib;
    } cases[] = {
        {"missing", {}, 0},
        {"one byte short of a MiB", {{"a", (1u << 20) - 1}}, 0},
        {"exactly a MiB", {{"a", 1u << 20}}, 1},
        {"spread over sub-folders", {{"a", 1u << 20}, {"x/b", 1u << 20}, {"x/y/c", (1u << 20) - 1}}, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder = root / std::to_string(n++);
        for (const auto& [name, size] : c.files) {
            fs::create_directories((folder / name).parent_path());
            ASSERT_TRUE(platform::writeFileAtomically(folder / name, std::string(size, 'x')));
        }
        EXPECT_EQ(Common::folderSize(folder.string()), c.mib);
    }
    ASSERT_TRUE(platform::writeFileAtomically(root / "five", "12345"));
    EXPECT_EQ(Common::filesize((root / "five").string()), 5);
    EXPECT_EQ(Common::filesize((root / "none").string()), 0);
}

TEST(Common, FreeSpaceKeepsFractionsOfAMiB) {
    TempHome home;
    platform::setFreeSpaceOverrideMiB(0.75);
    EXPECT_FLOAT_EQ(Common::getFreeSpace(), 0.75f);
    platform::setFreeSpaceOverrideMiB(std::nullopt);
    EXPECT_GT(Common::getFreeSpace(), 0.0f);
}

TEST(Common, CurrentDateHasNoLeadingZeros) {
    struct Case {
        double unix; // noon UTC, the same day in every time zone within 11 hours
        const char* text;
    } cases[] = {{1614945600, "2021-3-5"}, {1640433600, "2021-12-25"}, {978350400, "2001-1-1"}};
    for (const auto& c : cases) {
        platform::ScopedManualClock clock(0, platform::Date::fromUnix(c.unix));
        EXPECT_EQ(Common::getCurrentDate(), c.text);
    }
}

TEST(Common, SortArrayByInvertReversesInPlace) {
    std::vector<std::string> letters{"A", "B", "C"};
    Common::sortArrayByInvert(letters);
    EXPECT_EQ(letters, (std::vector<std::string>{"C", "B", "A"}));
}

class CommonLocaleTest : public ::testing::Test {
protected:
    void TearDown() override { Common::setLocaleOverride(std::nullopt, std::nullopt); }
};

TEST_F(CommonLocaleTest, LanguageAndRegionTests) {
    struct Case {
        std::vector<std::string> languages;
        std::string region;
        bool chinese, mainland, hongkongOrTaiwan, russian;
    } cases[] = {
        {{"zh-Hans", "en"}, "CN", true, true, false, false},
        {{"zh-Hant"}, "TW", true, false, true, false},
        {{"zh-Hant"}, "HK", true, false, true, false},
        {{"zh-Hans-CN"}, "SG", false, false, false, false},
        {{"en", "zh-Hans"}, "CN", false, true, false, false},
        {{"ru"}, "RU", false, false, false, true},
        {{"en"}, "US", false, false, false, false},
        {{"en"}, "", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front() + " " + c.region);
        Common::setLocaleOverride(c.languages, c.region);
        EXPECT_EQ(Common::isChinese(), c.chinese);
        EXPECT_EQ(Common::isChinaMainLand(), c.mainland);
        EXPECT_EQ(Common::isInHongkongOrTaiwan(), c.hongkongOrTaiwan);
        EXPECT_EQ(Common::isRussian(), c.russian);
    }
    Common::setLocaleOverride(std::vector<std::string>{"ru"}, "RU");
    EXPECT_EQ(Common::systemLanguageInUse(), "русский");
    Common::setLocaleOverride(std::vector<std::string>{"xx"}, "RU");
    EXPECT_EQ(Common::systemLanguageInUse(), "xx");
}

TEST_F(CommonLocaleTest, LanguagesAndRegionComeFromTheLocaleEnvironment) {
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* v : variables)
        saved[v] = std::getenv(v) ? std::optional<std::string>(std::getenv(v)) : std::nullopt;

    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> languages;
        const char* region;
    } cases[] = {
        {"", "zh_TW.UTF-8", {"zh-Hant"}, "TW"},
        {"", "zh_CN.UTF-8", {"zh-Hans"}, "CN"},
        {"", "zh_HK.UTF-8@stroke", {"zh-Hant"}, "HK"},
        {"ru:en", "en_US.UTF-8", {"ru", "en"}, "US"},
        {"", "ru_RU.UTF-8", {"ru"}, "RU"},
        {"", "C", {"en"}, ""},
        {"", "", {"en"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        for (const char* v : variables)
            unsetenv(v);
        if (*c.language) setenv("LANGUAGE", c.language, 1);
        if (*c.lang) setenv("LANG", c.lang, 1);
        EXPECT_EQ(Common::preferredLanguages(), c.languages);
        EXPECT_EQ(Common::currentRegionCode(), c.region);
    }
    for (const auto& [name, value] : saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

class CommonImageTest : public ::testing::Test {
protected:
    void TearDown() override { platform::ui::Device::current().reset(); }

    // Each column has its own red value, so a cut shows which columns it kept.
    static platform::media::Image columns(int width, int height, double scale = 1) {
        auto image = platform::media::Image::blank(width, height);
        image.scale = scale;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                image.pixelAt(x, y)[0] = static_cast<uint8_t>(x);
                image.pixelAt(x, y)[3] = 255;
            }
        return image;
    }
};

TEST_F(CommonImageTest, DownsizingAppliesOnlyToTallImagesOnLowMemoryDevices) {
    constexpr uint64_t kLimit = uint64_t{256} << 20;
    struct Case {
        uint64_t memory;
        int width, height;
        double scale;
        int outWidth, outHeight;
        double outScale;
    } cases[] = {
        {kLimit, 1000, 3000, 1, 1000, 3000, 1},     {kLimit - 1, 1000, 3000, 1, 500, 1500, 1},
        {kLimit - 1, 1000, 1500, 1, 1000, 1500, 1}, {kLimit - 1, 1000, 1501, 1, 999, 1500, 1},
        {kLimit - 1, 1000, 3000, 2, 1000, 3000, 2}, // 1500 points tall: unchanged
        {kLimit - 1, 1000, 3002, 2, 500, 1500, 1},  // 1501 points tall: redrawn at scale 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        platform::ui::Device::current().setPhysicalMemoryBytes(c.memory);
        auto source = platform::media::Image::blank(c.width, c.height);
        source.scale = c.scale;
        auto out = Common::downsizeImageIfNeeded(std::move(source));
        EXPECT_EQ(out.width, c.outWidth);
        EXPECT_EQ(out.height, c.outHeight);
        EXPECT_EQ(out.scale, c.outScale);
        EXPECT_TRUE(out.isValid());
    }
}

TEST_F(CommonImageTest, HalfCutKeepsTheColumnsOfOneHalfAtFullHeight) {
    struct Case {
        int width;
        bool left;
        int firstColumn, outWidth;
    } cases[] = {{4, true, 0, 2}, {4, false, 2, 2}, {5, true, 0, 3}, {5, false, 2, 3}, {1, false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.left ? " left" : " right"));
        auto source = columns(c.width, 3);
        auto half = Common::halfCutImage(source, c.left);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->width, c.outWidth);
        EXPECT_EQ(half->height, 3);
        for (int x = 0; x < half->width; ++x)
            EXPECT_EQ(half->pixelAt(x, 2)[0], c.firstColumn + x);
        EXPECT_EQ(source.width, c.width); // the source is left as it was
    }
    EXPECT_EQ(Common::halfCutImage(platform::media::Image{}, true), std::nullopt);
}

} // namespace
