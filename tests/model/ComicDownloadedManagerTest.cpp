/*
 * Tests for ComicDownloadedManager, a store of downloaded records where each record has an
 * optional list of DownloadedVolume chapters. Each chapter has a downloaded page count, a page
 * total and a failure count. Each test seeds a store with setComicBooksArray, then checks
 * completeness, index lookups, deletion and reset. Each test calls flush before it checks whether
 * the store's file in Documents was written.
 */
#include <gtest/gtest.h>

#include "tests/model/StoreTestSupport.h"

using namespace storetest;

namespace {

// Builds a chapter with the given downloaded and total page counts. A chapter counts as done only
// when the two are equal, so volume(9, 10) and volume(11, 10) are both unfinished.
std::shared_ptr<DownloadedVolume> volume(int64_t downloaded, int64_t pages) {
    auto v = std::make_shared<DownloadedVolume>();
    v->setDownloadedPageCount(downloaded);
    v->setPageNum(pages);
    return v;
}

// Uses url as both link and title. Passing nullopt leaves the chapter list absent, which the store
// treats like an empty list.
std::shared_ptr<ComicBookItem> withVolumes(const std::string& url,
                                           std::optional<ComicBookItem::DownloadedVolumes> volumes) {
    auto item = makeItem(url, url);
    item->setDownloadedVolumesArray(std::move(volumes));
    return item;
}

class ComicDownloadedManagerTest : public StoreTest {};

} // namespace

// Failure starts at six: counts 0 and 5 are not failed, while 6 and 100 are; in every case
// clearFailed clears the flag and sets the count back to zero.
TEST(DownloadedVolume, FailedFromTheSixthAttempt) {
    const std::pair<int64_t, bool> cases[] = {{0, false}, {5, false}, {6, true}, {100, true}};
    for (auto [count, failed] : cases) {
        DownloadedVolume v;
        v.setFailedCount(count);
        EXPECT_EQ(v.isFailed(), failed) << count;
        v.clearFailed();
        EXPECT_FALSE(v.isFailed());
        EXPECT_EQ(v.failedCount(), 0);
    }
}

// The store is complete only when every chapter of every record is complete. Empty stores, absent
// lists and 0-page chapters count as complete, but one short or overfull chapter anywhere makes
// the whole store incomplete.
TEST_F(ComicDownloadedManagerTest, AllDownloadedOnlyWhenEveryChapterIsComplete) {
    using Volumes = ComicBookItem::DownloadedVolumes;
    struct Case {
        const char* name;
        Items items;
        bool all;
    };
    const std::vector<Case> cases = {
        {"empty store", {}, true},
        {"records without chapters", {withVolumes("a", std::nullopt), withVolumes("b", Volumes{})}, true},
        {"a chapter of no pages", {withVolumes("a", Volumes{volume(0, 0)})}, true},
        {"every chapter complete",
         {withVolumes("a", Volumes{volume(3, 3)}), withVolumes("b", Volumes{volume(9, 9)})},
         true},
        {"one page missing in the first record",
         {withVolumes("a", Volumes{volume(9, 10), volume(1, 1)}), withVolumes("b", Volumes{volume(2, 2)})},
         false},
        {"more pages than the chapter has", {withVolumes("a", Volumes{volume(11, 10)})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = make<ComicDownloadedManager>();
        store->setComicBooksArray(c.items);
        EXPECT_EQ(store->isAllDownloaded(), c.all);
    }
    ComicDownloadedManager store;
    EXPECT_TRUE(store.isDownloadedDoneByVolume(volume(4, 4)));
    EXPECT_FALSE(store.isDownloadedDoneByVolume(volume(3, 4)));
    EXPECT_FALSE(store.isDownloadedDoneByVolume(nullptr));
}

// resetAfterRestore sets each chapter's downloaded count to zero and keeps its page total, so the
// finished 5-of-5 chapter becomes 0-of-5 and is no longer done. The 0-of-0 chapter stays done, and
// nothing is saved.
TEST_F(ComicDownloadedManagerTest, ResetAfterRestoreStartsEveryChapterAgainWithoutSaving) {
    using Volumes = ComicBookItem::DownloadedVolumes;
    auto store = make<ComicDownloadedManager>();
    store->setComicBooksArray({withVolumes("a", Volumes{volume(5, 5), volume(0, 0)}),
                               withVolumes("b", std::nullopt), withVolumes("c", Volumes{volume(2, 7)})});
    store->resetAfterRestore();
    // The first argument is the chapter index and the second is the record index, so (0, 2) is
    // record c's 2-of-7 chapter, which is now 0 as well.
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(0, 0)->downloadedPageCount(), 0);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(0, 2)->downloadedPageCount(), 0);
    EXPECT_FALSE(store->isDownloadedDoneByVolume(store->downloadedVolumeByVolumeIndex(0, 0)));
    EXPECT_TRUE(store->isDownloadedDoneByVolume(store->downloadedVolumeByVolumeIndex(1, 0))) << "no pages";
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile(ComicDownloadedManager::kFileName)));
}

// Out-of-range indexes, negative ones included, give a count of zero or null instead of failing.
TEST_F(ComicDownloadedManagerTest, ChapterLookupsAndDeletionsStayInRange) {
    using Volumes = ComicBookItem::DownloadedVolumes;
    auto store = make<ComicDownloadedManager>();
    auto a = withVolumes("a", Volumes{volume(0, 1), volume(0, 2), volume(0, 3)});
    store->setComicBooksArray({a, withVolumes("b", std::nullopt)});
    EXPECT_EQ(store->countOfDownloadedVolsByComicItemIndex(0), 3);
    EXPECT_EQ(store->countOfDownloadedVolsByComicItemIndex(1), 0);
    EXPECT_EQ(store->countOfDownloadedVolsByComicItemIndex(2), 0);
    EXPECT_EQ(store->countOfDownloadedVolsByComicItemIndex(-1), 0);
    EXPECT_EQ(store->comicItemAtIndex(0), a);
    EXPECT_EQ(store->comicItemAtIndex(2), nullptr);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(2, 0)->pageNum(), 3);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(3, 0), nullptr);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(-1, 0), nullptr);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(0, 1), nullptr);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(0, 5), nullptr);

    // Chapter indexes 3 and 99 are out of range and are ignored, so removing 0 and 2 from a's
    // three chapters leaves only the 2-page one. Record 1 has no chapters and record 7 does not
    // exist, so those calls change nothing; none of the deletions is saved.
    store->deleteVolsByIndexset({0, 2, 3, 99}, 0);
    store->deleteVolsByIndexset({0}, 1);
    store->deleteVolsByIndexset({0}, 7);
    ASSERT_EQ(store->countOfDownloadedVolsByComicItemIndex(0), 1);
    EXPECT_EQ(store->downloadedVolumeByVolumeIndex(0, 0)->pageNum(), 2);
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile(ComicDownloadedManager::kFileName)))
        << "the caller saves";
}

// The shared instance loads the archive written beforehand and keeps both entries that share link
// u/1. deleteAllBooks saves an empty list instead of removing the file, and a forced re-init reads
// that empty list back.
TEST_F(ComicDownloadedManagerTest, DeleteAllWritesAnEmptyList) {
    writeArchive(ComicDownloadedManager::kFileName, {makeItem("u/1", "a"), makeItem("u/1", "a again")});
    auto store = ComicDownloadedManager::shareDownloadManager();
    EXPECT_EQ(store->countOfBooks(), 2) << "downloads keep duplicates";
    store->deleteAllBooks();
    store->flush();
    auto saved = readArchive(ComicDownloadedManager::kFileName);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->empty());
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManagerForceInit()->countOfBooks(), 0);
}
