// Deleting a website's index from its open row.
#include "catalogue/SourceListFixture.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"

namespace sourcetest {
namespace {

// Adds askToDelete to the source-list fixture. It runs the row's delete button and checks the
// confirmation alert before handing it back.
class IndexDeletionTest : public SourceListTest {
protected:
    // Opens the website's row and taps its delete button; the confirmation alert.
    std::shared_ptr<AlertController> askToDelete(SourceSwitcherViewController& list,
                                                 const std::string& website) {
        const IndexPath ip = pathOf(website);
        auto cell = cellAt(list, ip);
        EXPECT_TRUE(cell);
        if (!cell) return nullptr;
        // The delete button is used in an expanded row. The cell is fetched again after expanding,
        // so the test uses whatever cell the table now gives for the row.
        if (!list.table()->isExpanded(ip)) {
            EXPECT_TRUE(cell->expandButton()->sendTap());
            cell = cellAt(list, ip);
        }
        EXPECT_TRUE(cell->deleteBtn()->sendTap());
        auto alert = Presenter::shared().topAlert();
        EXPECT_TRUE(alert);
        if (!alert) return nullptr;
        // Pins the alert's tag, title and button order (cancel at 0, confirm at 1). The list also
        // remembers which website is pending until a button is pressed.
        EXPECT_EQ(alert->tag(), SourceSwitcherViewController::kDeleteWebsiteAlertTag);
        EXPECT_EQ(alert->alertTitle(), platform::localizedString("deleteWebsite"));
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{platform::localizedString("cancel"),
                                                                   platform::localizedString("confirm")}));
        EXPECT_EQ(list.websiteWillBeRemoved(), website);
        return alert;
    }
};

// Cancel clears the pending website and leaves the index and its row in place. Confirm also clears
// the pending website at once, but the file is removed on the serial index queue. While that queue
// is suspended, the file survives a drain of the main loop. It goes once the queue resumes, and
// the website in use stays mangachan.
TEST_F(IndexDeletionTest, DeletionWaitsBehindTheIndexQueueAndCancelKeepsTheFile) {
    buildIndex("InkHarbor", {"Kept"});
    auto list = openList();
    ASSERT_TRUE(list);

    auto alert = askToDelete(*list, "InkHarbor");
    ASSERT_TRUE(alert);
    alert->pressButton(0);
    EXPECT_EQ(list->websiteWillBeRemoved(), std::nullopt);
    settle();
    EXPECT_EQ(indexNames("InkHarbor"), std::vector<std::string>{"Kept"});

    // A write still queued on the index queue finishes before the file goes.
    AppDelegate::serialQueue()->setSuspended(true);
    alert = askToDelete(*list, "InkHarbor");
    ASSERT_TRUE(alert);
    alert->pressButton(1);
    EXPECT_EQ(list->websiteWillBeRemoved(), std::nullopt);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(fs::exists(indexPath("InkHarbor"))) << "the main thread does not wait for the queue";
    AppDelegate::serialQueue()->setSuspended(false);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !fs::exists(indexPath("InkHarbor")); }));
    EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
}

// Deleting the index of the website in use leads to a rebuilt index. After settling, it holds one
// name per comic the catalogue lists for mangachan and no longer has the seeded row.
TEST_F(IndexDeletionTest, IndexOfTheWebsiteInUseIsBuiltAgain) {
    buildIndex("mangachan", {"Seeded"});
    auto list = openList();
    ASSERT_TRUE(list);
    auto alert = askToDelete(*list, "mangachan");
    ASSERT_TRUE(alert);
    alert->pressButton(1);
    settle();
    auto names = indexNames("mangachan");
    EXPECT_EQ(names.size(), static_cast<size_t>(catalogue().comicCount(siteIndex("mangachan"))));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Seeded"), 0);
}

// A website renamed "../escape" must still keep its index inside the index folder. Deleting that
// index leaves alone the file the raw name would reach one folder up.
TEST_F(IndexDeletionTest, WebsiteNameCannotReachOutsideTheIndexFolder) {
    const std::string escaping = "../escape";
    auto document = configDocument();
    for (auto& language : document["mangaSource"])
        for (auto& site : language["websites"])
            if (site["name"] == "InkHarbor") site["name"] = escaping;
    installConfiguration(document);
    useWebsite("mangachan");

    // What the raw name would name, one folder up.
    const fs::path outside = fs::path(ComicFileManager::getIndexStoreSavedDirectory()) / (escaping + ".db");
    ASSERT_TRUE(platform::writeFileAtomically(outside, "not an index"));
    buildIndex(escaping);
    // The escaping name's index path resolves to a file directly inside the index folder.
    ASSERT_TRUE(
        fs::equivalent(indexPath(escaping).parent_path(), ComicFileManager::getIndexStoreSavedDirectory()));

    auto list = openList();
    ASSERT_TRUE(list);
    auto alert = askToDelete(*list, escaping);
    ASSERT_TRUE(alert);
    alert->pressButton(1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !fs::exists(indexPath(escaping)); }));
    EXPECT_TRUE(fs::exists(outside));
}

} // namespace
} // namespace sourcetest
