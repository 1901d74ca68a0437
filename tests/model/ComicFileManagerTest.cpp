/*
 * Tests for ComicFileManager, which builds paths below Library/Application Support in the sandbox
 * home from site, comic, chapter and page names and makes the folders as they are requested. It
 * names cached JSON files by the MD5 of their link and returns their bytes only when they inflate
 * completely. Each test gets a fresh TempHome, Log::Capture records what the manager logs, and
 * setExitHandler lets a test see the exit the manager takes when the support folder cannot be
 * made.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

using Opt = std::optional<std::string>;

class ComicFileManagerTest : public ::testing::Test {
protected:
    // The expected root of every path; one test below checks it against getBaseDirectory.
    fs::path support() const { return home.path() / "Library" / "Application Support"; }

    TempHome home;
};

// Produces zlib's own format rather than gzip's, so the cache test can show that both are read.
// The buffer is sized by compressBound and cut down to the length that compress reports.
std::string zlibCompress(std::string_view bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
             bytes.size());
    out.resize(size);
    return out;
}

// An image name is chapter, '_', page id and '.jpg', kept as given with slashes and empty parts. A
// missing chapter or page id gives no name.
TEST_F(ComicFileManagerTest, PageImageNamesFollowTheNameRules) {
    struct Case {
        Opt chapter, pageId, imageName;
    } cases[] = {
        {"Ch/1", "3", "Ch/1_3.jpg"}, {"", "3", "_3.jpg"},        {"Ch 1", "", "Ch 1_.jpg"},
        {std::nullopt, "3", {}},     {"Ch 1", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComicFileManager::getImageNameByChapter(c.chapter, c.pageId), c.imageName)
            << c.chapter.value_or("nil") << " / " << c.pageId.value_or("nil");
    }
}

// Paths are support/website/comic/image, with slashes removed from the comic and image names, so
// A/B and Ch/1_3.jpg become AB and Ch1_3.jpg. Unicode passes through unchanged. A missing or empty
// website, comic or image name gives no path.
TEST_F(ComicFileManagerTest, PagePathsRemoveSlashesFromComicAndPageNames) {
    struct Case {
        Opt website, comic, chapter, pageId;
        Opt relative; // below the support folder; nothing for no path
    } cases[] = {
        {"siteA", "A/B", "Ch/1", "3", "siteA/AB/Ch1_3.jpg"},
        {"siteA", "A/B", "", "3", "siteA/AB/_3.jpg"},
        {"siteA", "Ünïcode 漫画", "第1话", "07", "siteA/Ünïcode 漫画/第1话_07.jpg"},
        {"siteA", "A/B", std::nullopt, "3", {}},
        {"siteA", "A/B", "Ch 1", std::nullopt, {}},
        {"", "A/B", "Ch 1", "3", {}},
        {std::nullopt, "A/B", "Ch 1", "3", {}},
        {"siteA", "", "Ch 1", "3", {}},
        {"siteA", std::nullopt, "Ch 1", "3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comic.value_or("nil") + " " + c.chapter.value_or("nil"));
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(
            c.website, c.comic, ComicFileManager::getImageNameByChapter(c.chapter, c.pageId));
        ASSERT_EQ(path.has_value(), c.relative.has_value());
        if (path) {
            EXPECT_EQ(fs::path(*path), support() / *c.relative);
        }
    }
    EXPECT_EQ(ComicFileManager::getMangaImageSavePathByWebsite("siteA", "A", ""), std::nullopt);
}

// Names such as '..', '/' or ones holding a zero byte must each become a single new component
// directly under the expected parent, and the website and comic folders must really be created.
TEST_F(ComicFileManagerTest, HostileNamesStayInsideTheirFolder) {
    using namespace std::string_literals;
    const std::string hostile[] = {"..", ".", "/", "../..", "a\0b"s, "/..", "..\0/x"s};
    // Passes when the parent is exactly the expected folder and the last component is non-empty,
    // is not '.' or '..', and holds neither '/' nor a zero byte.
    auto isOneSafeComponent = [](const fs::path& path, const fs::path& parent) {
        std::string name = path.filename().string();
        return path.parent_path() == parent && name != "." && name != ".." && !name.empty() &&
               name.find('\0') == std::string::npos && name.find('/') == std::string::npos;
    };
    for (const auto& name : hostile) {
        SCOPED_TRACE(::testing::PrintToString(name));
        auto websiteDir = ComicFileManager::getWebsiteDir(name);
        ASSERT_TRUE(websiteDir);
        EXPECT_TRUE(isOneSafeComponent(*websiteDir, support()));
        EXPECT_TRUE(fs::is_directory(*websiteDir));

        auto comicDir = ComicFileManager::getMangaDirByWebsite("siteA", name);
        ASSERT_TRUE(comicDir);
        EXPECT_TRUE(isOneSafeComponent(*comicDir, support() / "siteA"));
        EXPECT_TRUE(fs::is_directory(*comicDir));

        auto page = ComicFileManager::getMangaImageSavePathByWebsite("siteA", "Comic", name);
        ASSERT_TRUE(page);
        EXPECT_TRUE(isOneSafeComponent(*page, support() / "siteA" / "Comic"));

        auto store = ComicFileManager::getIndexStoreSavedPath(name);
        ASSERT_TRUE(store);
        EXPECT_TRUE(isOneSafeComponent(*store, support() / "dmdb"));
    }
    // Distinct hostile names keep distinct folders.
    EXPECT_NE(ComicFileManager::getMangaDirByWebsite("siteA", ".."),
              ComicFileManager::getMangaDirByWebsite("siteA", "."));
}

// Asking for a page path creates support/siteA/Comic but not the image file.
TEST_F(ComicFileManagerTest, AskingForAPagePathMakesItsFoldersButNotTheFile) {
    auto path = ComicFileManager::getMangaImageSavePathByWebsite("siteA", "Comic", "Ch1_3.jpg");
    ASSERT_TRUE(path);
    EXPECT_TRUE(fs::is_directory(support() / "siteA" / "Comic"));
    EXPECT_FALSE(fs::exists(*path));
}

// A plain file where the website folder should be blocks the comic folder. The call still returns
// the comic path it would have made and logs exactly one error line.
TEST_F(ComicFileManagerTest, AFolderThatCannotBeMadeIsLoggedAndItsPathStillGiven) {
    // A plain file where the website folder should be: the comic folder cannot be made below it.
    ASSERT_EQ(fs::path(ComicFileManager::getBaseDirectory()), support());
    ASSERT_TRUE(platform::writeFileAtomically(support() / "siteA", "not a folder"));
    platform::Log::Capture capture;
    auto comicDir = ComicFileManager::getMangaDirByWebsite("siteA", "Comic");
    ASSERT_TRUE(comicDir);
    EXPECT_EQ(fs::path(*comicDir), support() / "siteA" / "Comic");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("mangadir create error: ")) << lines[0];
}

// Only a cached file that inflates to its end, from gzip or zlib, gives data. A missing, empty,
// plain or truncated file gives nothing, logs nothing and stays on disk.
TEST_F(ComicFileManagerTest, CacheReadGivesOnlyCompletelyInflatedBytes) {
    const std::string document = R"({"chs": [{"cName": "Ch 1"}]})";
    const std::string gzip = platform::gzipCompress(document);
    struct Case {
        const char* what;
        std::optional<std::string> stored; // nothing: no file at all
        Opt read;
    } cases[] = {
        {"missing", std::nullopt, {}},
        {"empty", "", {}},
        {"plain JSON", document, {}},
        {"gzip cut mid-stream", gzip.substr(0, gzip.size() / 2), {}},
        {"gzip without its trailer", gzip.substr(0, gzip.size() - 4), {}},
        {"gzip", gzip, document},
        {"zlib", zlibCompress(document), document},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own link and so its own cache file, so one case's bytes cannot answer
        // another.
        std::string link = "http://127.0.0.1/detail/" + std::to_string(n++) + ".gz";
        auto path = ComicFileManager::getjsonSavedPath(link);
        ASSERT_TRUE(path);
        if (c.stored) {
            ASSERT_TRUE(platform::writeFileAtomically(*path, *c.stored));
        }
        platform::Log::Capture capture;
        EXPECT_EQ(ComicFileManager::getDataByJsonUrl(link), c.read);
        EXPECT_TRUE(capture.lines().empty());
        // A file that does not inflate is left where it is.
        EXPECT_EQ(fs::exists(*path), c.stored.has_value());
    }
    EXPECT_EQ(ComicFileManager::getDataByJsonUrl(std::nullopt), std::nullopt);
    EXPECT_EQ(ComicFileManager::getjsonSavedPath(std::nullopt), std::nullopt);
}

// MD5 returns lowercase hex and stops at the first zero byte, so 'abc\0def' hashes like 'abc'.
// Cache names hash the link as written, so case, percent-encoding and a trailing '?' each give a
// different file under support/jsons.
TEST_F(ComicFileManagerTest, CacheNamesAreTheLowercaseMd5OfTheLinkAsWritten) {
    struct Case {
        std::string text;
        const char* md5;
    } known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"}, // up to the first zero byte
    };
    for (const auto& k : known)
        EXPECT_EQ(ComicFileManager::MD5(k.text), k.md5);

    const std::string links[] = {"http://127.0.0.1/a b.gz", "http://127.0.0.1/a%20b.gz",
                                 "http://127.0.0.1/A B.gz", "http://127.0.0.1/a b.gz?"};
    std::set<std::string> paths;
    for (const auto& link : links) {
        auto path = ComicFileManager::getjsonSavedPath(link);
        ASSERT_TRUE(path);
        EXPECT_EQ(fs::path(*path).parent_path(), support() / "jsons");
        EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(), std::regex("[0-9a-f]{32}")))
            << *path;
        paths.insert(*path);
    }
    EXPECT_EQ(paths.size(), std::size(links));
}

// The jsons and dmdb folders are made on the first request and log one line; a second request logs
// nothing. After a folder is removed, the next request makes it again, returns the same path and
// logs one more line.
TEST_F(ComicFileManagerTest, DeletedFoldersAreMadeAgainOnTheNextRequest) {
    struct Case {
        const char* folder;
        std::function<std::string()> ask;
        const char* createdLine;
    } cases[] = {
        {"jsons", [] { return *ComicFileManager::getjsonSavedPath("http://127.0.0.1/t.gz"); },
         "jsonSaved path created"},
        {"dmdb", [] { return *ComicFileManager::getIndexStoreSavedPath("siteA.db"); },
         "indexStore path created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        platform::Log::Capture capture;
        std::string first = c.ask();
        EXPECT_TRUE(fs::is_directory(support() / c.folder));
        EXPECT_EQ(fs::path(first).parent_path(), support() / c.folder);
        c.ask(); // already there: nothing more logged
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.createdLine});

        fs::remove_all(support() / c.folder);
        EXPECT_EQ(c.ask(), first);
        EXPECT_TRUE(fs::is_directory(support() / c.folder));
        // Two lines in all: one for the first creation and one after the removal.
        EXPECT_EQ(capture.lines().size(), 2u);
    }
}

// The support folder gets a CACHEDIR.TAG that starts with the standard signature line, and
// repeating the call still succeeds. Excluding a path that does not exist returns false and logs
// one error line naming it.
TEST_F(ComicFileManagerTest, SupportFolderIsTaggedForBackupToolsToSkip) {
    EXPECT_TRUE(ComicFileManager::setBackupAttributeToSaveDirectory());
    auto tag = platform::readFile(support() / "CACHEDIR.TAG");
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->starts_with("Signature: 8a477f597d28d172789f06886806bc55")) << *tag;
    // Marking twice is harmless.
    EXPECT_TRUE(ComicFileManager::setBackupAttributeToSaveDirectory());

    platform::Log::Capture capture;
    EXPECT_FALSE(ComicFileManager::addSkipBackupAttributeToItemAtURL((support() / "missing").string()));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Error excluding missing from backup ")) << lines[0];
}

// With the home replaced by a plain file, the support folder cannot be created. The manager logs
// an 'ERROR app support' line and calls the exit handler once with EXIT_FAILURE; this test's
// handler only records the status.
TEST_F(ComicFileManagerTest, ASupportFolderThatCannotBeMadeEndsTheProcessWithAFailure) {
    // The home is a plain file, so nothing can be made below it.
    fs::path blocked = home.path() / "blocked";
    ASSERT_TRUE(platform::writeFileAtomically(blocked, "x"));
    platform::Sandbox::setHome(blocked);
    std::vector<int> statuses;
    ComicFileManager::setExitHandler([&](int status) { statuses.push_back(status); });
    platform::Log::Capture capture;

    ComicFileManager::getAppSurpportDirectory();

    // The default handler and the real home are restored before any assertion, because a failing
    // ASSERT returns early and would otherwise leave later tests with a blocked home.
    ComicFileManager::setExitHandler(nullptr);
    platform::Sandbox::setHome(home.path());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], EXIT_FAILURE);
    EXPECT_NE(statuses[0], 0);
    bool logged = false;
    for (const auto& line : capture.lines())
        logged = logged || line.starts_with("ERROR app support: ");
    EXPECT_TRUE(logged);
}

// Without a handler the process itself exits. Echoing the log to stderr lets EXPECT_EXIT match the
// error line, and the trailing exit(0) makes the test fail if the call returned.
TEST(ComicFileManagerExit, DefaultExitEndsTheProcessWithAFailureStatus) {
    TempHome home;
    fs::path blocked = home.path() / "blocked";
    std::ofstream(blocked) << "x";
    EXPECT_EXIT(
        {
            platform::Log::setEchoToStderr(true);
            platform::Sandbox::setHome(blocked);
            ComicFileManager::getAppSurpportDirectory();
            std::exit(0);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "ERROR app support: ");
}

} // namespace
