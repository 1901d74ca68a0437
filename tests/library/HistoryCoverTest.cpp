#include "Classes/Library/ComicHistoryCell.h"
#include "Classes/Library/MyComicHistoryViewController.h"
#include "LibraryFixture.h"
#include "platform/ui/Button.h"
#include "support/CatalogueServerTest.h"

namespace librarytest {
namespace {

// Covers come from the feed server, which answers only requests with the website's cover Referer.
class HistoryCoverTest : public CatalogueServerTest {
protected:
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override {
        startProcess();
        installConfiguration(configDocument());
    }
    void TearDown() override {
        releaseServer();
        platform::RunLoop::main().drain();
        m_window.reset();
        endProcess();
    }
    std::shared_ptr<Window> m_window;
};

TEST_F(HistoryCoverTest, ARowShowsItsCoverFetchedWithTheWebsitesReferer) {
    const int site = *catalogue().websiteNamed("InkHarbor");
    auto item = std::make_shared<ComicBookItem>();
    item->setComicName("Harbor");
    item->setWebsite("InkHarbor");
    item->setComicCoverUrl(catalogue().coverLink(site, 0));
    item->setReadedDate(platform::Clock::shared().date());
    ComicHistroyManager::shareHisManager()->setComicBooksArray({item});

    MyComicHistoryViewController::registerScenes();
    auto screen = std::dynamic_pointer_cast<MyComicHistoryViewController>(
        Storyboard::main()->instantiateViewController(MyComicHistoryViewController::kSceneIdentifier));
    m_window = std::make_shared<Window>();
    m_window->setRootViewController(std::make_shared<NavigationController>(screen));
    m_window->makeKeyAndVisible();
    Application::shared().layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ComicHistoryCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return cell->coverImageContainer()->image().has_value(); }, 20.0));
    // The display stretches the cover over its whole button instead of drawing it at its pixel size.
    const auto drawn = cell->coverImageContainer()->toJson();
    EXPECT_EQ(drawn.value("contentHorizontalAlignment", ""), "fill");
    EXPECT_EQ(drawn.value("contentVerticalAlignment", ""), "fill");
}

} // namespace
} // namespace librarytest
