#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Md5.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void touch(const fs::path& p, std::string_view bytes = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(SafePathComponent, OrdinaryNamesPassUnchanged) {
    const char* names[] = {
        "One Piece",
        "海贼王",
        "ワンピース",
        "Vol.01 Ch.3.5",
        "a\\b",
        "..hidden",
        "...",
        ".config",
        "名前 (2)",
        "x y\tz",
        "-rf",
        "100%_done",
        "comic_chapter_1.jpg",
        "mangachan.me.db",
    };
    for (const char* n : names)
        EXPECT_EQ(safePathComponent(n), n) << n;
    std::string longest(255, 'a');
    EXPECT_EQ(safePathComponent(longest), longest);
}

TEST(SafePathComponent, HostileNamesBecomeDistinctStableSingleComponents) {
    const std::string hostile[] = {
        "",
        ".",
        "..",
        "/",
        "//",
        "../..",
        "a/b",
        "/etc/passwd",
        std::string("a\0b", 3),
        std::string("\0", 1),
        "a/",
        "/a",
        "./.",
    };
    std::set<std::string> seen;
    for (const auto& n : hostile) {
        std::string safe = safePathComponent(n);
        SCOPED_TRACE(testing::PrintToString(n));
        // Appended: GCC 12 at -O3 takes "_" + text for an overlapping copy (-Wrestrict).
        EXPECT_EQ(safe, std::string("_").append(md5Hex(n)));
        EXPECT_EQ(safe, safePathComponent(n)); // stable
        EXPECT_EQ(safe.find('/'), std::string::npos);
        EXPECT_EQ(safe.find('\0'), std::string::npos);
        EXPECT_TRUE(seen.insert(safe).second) << "two hostile names share " << safe;
        // It names a child of its folder, whatever the folder.
        EXPECT_EQ((fs::path("/base") / safe).lexically_normal().parent_path(), fs::path("/base"));
    }
}

TEST(SafePathComponent, OverlongNamesAreCutStablyAndStayDistinct) {
    std::string a(300, 'a');
    std::string b = a + "b";
    std::string safeA = safePathComponent(a);
    EXPECT_LE(safeA.size(), 255u);
    EXPECT_EQ(safeA, safePathComponent(a));
    EXPECT_NE(safeA, safePathComponent(b));
    EXPECT_TRUE(safeA.starts_with(std::string(200, 'a')));

    // A cut never splits a character: "漫" is three bytes.
    std::string cjk;
    while (cjk.size() < 400)
        cjk += "漫";
    std::string safe = safePathComponent(cjk);
    EXPECT_LE(safe.size(), 255u);
    std::string kept = safe.substr(0, safe.size() - 33);
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_TRUE(cjk.starts_with(kept));

    // The result really is a usable file name.
    TempHome home;
    touch(home.path() / safe);
    EXPECT_TRUE(fs::exists(home.path() / safe));
}

class RemoveInsideTest : public testing::Test {
protected:
    TempHome home;
    fs::path root = home.path() / "support";
    fs::path outside = home.path() / "outside";

    void SetUp() override {
        touch(root / "site" / "comic" / "page.jpg");
        touch(root / "jsons" / "cache");
        touch(outside / "precious");
    }
};

TEST_F(RemoveInsideTest, RefusesAnythingNotStrictlyInsideRoot) {
    fs::create_directory_symlink(outside, root / "escape");
    struct Case {
        const char* what;
        fs::path target;
    } cases[] = {
        {"root itself", root},
        {"root with trailing slash", root.string() + "/"},
        {"root via dot", root / "."},
        {"root via dot-dot", root / "site" / ".."},
        {"parent of root", root / ".."},
        {"sibling via dot-dot", root / ".." / "outside"},
        {"deep dot-dot", root / "site" / ".." / ".." / "outside"},
        {"absolute outside", outside},
        {"filesystem root", "/"},
        {"through a link out of root", root / "escape" / "precious"},
        {"empty", fs::path()},
    };
    for (const auto& c : cases) {
        IoResult r = removeRecursivelyInside(c.target, root);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    EXPECT_TRUE(fs::exists(outside / "precious"));
    EXPECT_TRUE(fs::exists(root / "site" / "comic" / "page.jpg"));
    EXPECT_TRUE(fs::exists(root / "jsons" / "cache"));
}

TEST_F(RemoveInsideTest, RemovesInsideAndTakesLinksAsLinks) {
    // A link inside root pointing out is removed itself; what it points at survives.
    fs::create_directory_symlink(outside, root / "site" / "comic" / "link");
    ASSERT_TRUE(removeRecursivelyInside(root / "site" / "comic", root));
    EXPECT_FALSE(fs::exists(root / "site" / "comic"));
    EXPECT_TRUE(fs::exists(root / "site"));
    EXPECT_TRUE(fs::exists(outside / "precious"));

    fs::create_directory_symlink(outside, root / "out");
    ASSERT_TRUE(removeRecursivelyInside(root / "out", root));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "out")));
    EXPECT_TRUE(fs::exists(outside / "precious"));

    // Written with a detour that stays inside.
    ASSERT_TRUE(removeRecursivelyInside(root / "site" / ".." / "jsons", root));
    EXPECT_FALSE(fs::exists(root / "jsons"));

    EXPECT_TRUE(removeRecursivelyInside(root / "never-existed", root).ok);
}

TEST_F(RemoveInsideTest, RootReachedThroughALinkStillWorks) {
    fs::create_directory_symlink(root, home.path() / "alias");
    ASSERT_TRUE(removeRecursivelyInside(home.path() / "alias" / "site", root));
    EXPECT_FALSE(fs::exists(root / "site"));
    EXPECT_FALSE(removeRecursivelyInside(home.path() / "alias", root).ok);
}

class AtomicWriteTest : public testing::Test {
protected:
    TempHome home;
    fs::path file = home.path() / "comicBooks.dat";
    void TearDown() override { setWriteFailureAfterBytesForTesting(std::nullopt); }
};

TEST_F(AtomicWriteTest, ReplacesWholeFileAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(writeFileAtomically(file, "first version, rather long"));
    ASSERT_TRUE(writeFileAtomically(file, std::string("short\0bin", 9)));
    EXPECT_EQ(readFile(file), std::string("short\0bin", 9));
    EXPECT_EQ(namesIn(home.path()), std::set<std::string>{"comicBooks.dat"});

    ASSERT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(readFile(file), "");
}

TEST_F(AtomicWriteTest, FailedWriteKeepsOldContentAndRemovesTemporaryFile) {
    ASSERT_TRUE(writeFileAtomically(file, "library v1"));
    std::string big(1 << 20, 'n');
    for (uint64_t after : {uint64_t{0}, uint64_t{1}, uint64_t{65536}, uint64_t{(1 << 20) - 1}}) {
        setWriteFailureAfterBytesForTesting(after);
        IoResult r = writeFileAtomically(file, big);
        EXPECT_FALSE(r.ok) << after;
        EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
        EXPECT_EQ(readFile(file), "library v1") << after;
        EXPECT_EQ(namesIn(home.path()), std::set<std::string>{"comicBooks.dat"}) << after;
    }
    setWriteFailureAfterBytesForTesting(std::nullopt);
    EXPECT_TRUE(writeFileAtomically(file, big));
    EXPECT_EQ(fileSize(file), big.size());
}

TEST_F(AtomicWriteTest, FailuresAreReported) {
    EXPECT_FALSE(writeFileAtomically(home.path() / "missing" / "f", "x").ok);
    fs::create_directory(home.path() / "dir");
    IoResult r = writeFileAtomically(home.path() / "dir", "x"); // a folder cannot be replaced by a file
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(namesIn(home.path()), std::set<std::string>{"dir"});
}

TEST(FileSystem, ReadFileGivesNothingForMissingOrFolder) {
    TempHome home;
    EXPECT_EQ(readFile(home.path() / "nope"), std::nullopt);
    EXPECT_EQ(readFile(home.path()), std::nullopt);
}

TEST(FileSystem, CreateDirectoryIsOneLevelAndAcceptsExistingFolder) {
    TempHome home;
    EXPECT_TRUE(createDirectory(home.path() / "a"));
    EXPECT_TRUE(createDirectory(home.path() / "a"));
    EXPECT_FALSE(createDirectory(home.path() / "x" / "y").ok);
    touch(home.path() / "file");
    IoResult r = createDirectory(home.path() / "file");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST(FileSystem, SizesCountRegularFilesOnlyAndDoNotFollowLinks) {
    TempHome home;
    fs::path site = home.path() / "site";
    touch(site / "a" / "1.jpg", std::string(1000, 'x'));
    touch(site / "a" / "2.jpg", std::string(24, 'x'));
    touch(site / "b" / "3.jpg", std::string(100, 'x'));
    touch(home.path() / "big", std::string(5000, 'x'));
    fs::create_symlink(home.path() / "big", site / "b" / "link");
    fs::create_directory_symlink(home.path(), site / "loop");

    EXPECT_EQ(folderSize(site), 1124u);
    EXPECT_EQ(folderSize(home.path() / "missing"), 0u);
    EXPECT_EQ(fileSize(site / "a" / "1.jpg"), 1000u);
    EXPECT_EQ(fileSize(site), 0u);
    EXPECT_EQ(fileSize(home.path() / "missing"), 0u);
}

TEST(FileSystem, FreeSpaceCanBePinnedForTests) {
    TempHome home;
    auto real = freeSpaceMiB(home.path());
    ASSERT_TRUE(real.has_value());
    EXPECT_GE(*real, 0);
    setFreeSpaceOverrideMiB(12.5);
    EXPECT_EQ(freeSpaceMiB(home.path()), 12.5);
    setFreeSpaceOverrideMiB(std::nullopt);
    EXPECT_EQ(freeSpaceMiB(home.path() / "no" / "such" / "folder"), std::nullopt);
}
