#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UrlCache.h"

using namespace platform;

namespace {

TEST(UrlCache, StoresBodiesByLinkAndEmpties) {
    TempFolder folder;
    UrlCache cache(folder.path() / "URLCache");
    EXPECT_EQ(cache.totalSize(), 0u); // no folder yet
    ASSERT_TRUE(cache.storeBody("http://a.example/feed.gz", "12345"));
    ASSERT_TRUE(cache.storeBody("http://a.example/FEED.gz", "1234567"));
    ASSERT_TRUE(cache.storeBody("http://a.example/feed.gz", "123")); // replaces
    EXPECT_EQ(cache.cachedBody("http://a.example/feed.gz"), "123");
    EXPECT_EQ(cache.cachedBody("http://a.example/FEED.gz"), "1234567");
    EXPECT_EQ(cache.cachedBody("http://a.example/other"), std::nullopt);
    EXPECT_EQ(cache.totalSize(), 10u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "URLCache" / md5Hex("http://a.example/feed.gz")));

    ASSERT_TRUE(cache.removeAllCachedResponses());
    EXPECT_EQ(cache.totalSize(), 0u);
    EXPECT_EQ(cache.cachedBody("http://a.example/FEED.gz"), std::nullopt);
}

TEST(UrlCache, StaysWithinItsCapacity) {
    TempFolder folder;
    UrlCache cache(folder.path());
    cache.setDiskCapacity(2000);
    // A body over a twentieth of the capacity is not kept at all.
    ASSERT_TRUE(cache.storeBody("http://a.example/big", std::string(101, 'b')));
    EXPECT_EQ(cache.cachedBody("http://a.example/big"), std::nullopt);

    for (int i = 0; i < 30; ++i) {
        const std::string url = "http://a.example/" + std::to_string(i);
        ASSERT_TRUE(cache.storeBody(url, std::string(100, 'x')));
        EXPECT_LE(cache.totalSize(), 2000u);
        EXPECT_TRUE(cache.cachedBody(url).has_value()) << "the entry just stored was evicted";
    }
}

TEST(UrlCache, EntriesRemovedBehindItsBackFreeTheirRoom) {
    // Housekeeping may empty the caches folder while the cache keeps its own count of what it holds.
    TempFolder folder;
    UrlCache cache(folder.path() / "URLCache");
    cache.setDiskCapacity(2000);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(cache.storeBody("http://a.example/old" + std::to_string(i), std::string(100, 'o')));
    std::filesystem::remove_all(folder.path() / "URLCache");

    for (int i = 0; i < 20; ++i) {
        const std::string url = "http://a.example/new" + std::to_string(i);
        ASSERT_TRUE(cache.storeBody(url, std::string(100, 'n')));
        EXPECT_LE(cache.totalSize(), 2000u);
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(cache.cachedBody("http://a.example/new" + std::to_string(i)).has_value())
            << "entry " << i << " was evicted for room the removed files no longer took";
}

TEST(UrlCache, SharedCacheLivesInTheSandboxCaches) {
    TempFolder home;
    Sandbox::setHome(home.path());
    ASSERT_TRUE(UrlCache::shared().storeBody("http://a.example/x", "body"));
    EXPECT_TRUE(std::filesystem::exists(Sandbox::caches() / "URLCache" / md5Hex("http://a.example/x")));
    EXPECT_EQ(UrlCache::shared().totalSize(), 4u);
    EXPECT_TRUE(UrlCache::shared().removeAllCachedResponses());
    EXPECT_EQ(UrlCache::shared().totalSize(), 0u);
    Sandbox::setHome({});
}

} // namespace
