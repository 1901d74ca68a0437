// The website switch against the sample feed server: its order, where the tag list may come from, and
// what a refused switch leaves alone.
#include <atomic>
#include <thread>

#include "catalogue/SourceListFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"

namespace sourcetest {
namespace {

// A tag list of the feed format with the given recommended tags.
std::string tagList(const std::vector<std::string>& recommends) {
    // Feed-format tag list: every name goes into both "recommends" and "allTags" with a link under
    // the local host, and an empty vector gives two empty arrays.
    json doc{{"recommends", json::array()}, {"allTags", json::array()}};
    for (const auto& name : recommends) {
        json tag{{"tagName", name}, {"tJLink", "http://127.0.0.1/tag/" + name}};
        doc["recommends"].push_back(tag);
        doc["allTags"].push_back(tag);
    }
    return doc.dump();
}

// The shared state captured at each onStep call, compared field by field against an expected
// sequence to prove when each effect of a switch becomes visible.
struct Snapshot {
    std::string step;
    std::optional<std::string> websiteInUse;
    bool tagsReplaced = false;
    int posted = 0;
    // The default Referer of the image loader at the moment of the step.
    std::optional<std::string> referer;
    std::optional<size_t> indexRequests; // expected: nullopt once the build may have started
};

class WebsiteSwitchTest : public SourceListTest {
protected:
    // Establishes the state before any switch: mangachan's tag list and cover Referer, plus an
    // observer that records every switch notification.
    void SetUp() override {
        SourceListTest::SetUp();
        m_mainThread = std::this_thread::get_id();
        // Kept so tagsReplaced can compare pointers. Any new TagsJson object counts as replaced,
        // even one with the same content.
        m_oldTags = TagsJson::initWithData(catalogue().tagListDocument(siteIndex("mangachan")));
        AppDelegate::setTagJson(m_oldTags);
        AppDelegate::setImageLoaderHeader(coverRef("mangachan"));
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            SourceSwitcherViewController::kSwitchWebsiteNotification,
            [this](const platform::Notification& n) {
                // The observer may run on a worker thread, which is why the members it writes are
                // atomics.
                m_postedOffMain = std::this_thread::get_id() != m_mainThread;
                const auto* from =
                    n.userInfo.count("fromSearchVC") ? &n.userInfo.at("fromSearchVC") : nullptr;
                // A missing or non-boolean "fromSearchVC" entry reads as false.
                m_fromSearch = from && from->asBool() ? *from->asBool() : false;
                ++m_posted;
            });
    }
    void TearDown() override {
        m_observer.reset();
        SourceListTest::TearDown();
    }

    static std::string coverRef(const std::string& website) {
        return catalogue().websites()[static_cast<size_t>(siteIndex(website))].coverRef;
    }

    bool tagsReplaced() { return AppDelegate::sharedTagJson() != m_oldTags; }

    std::thread::id m_mainThread;
    std::shared_ptr<TagsJson> m_oldTags;
    platform::ObserverToken m_observer;
    // Written from the observer and from onStep, possibly off the main thread, while the test
    // thread reads them.
    std::atomic<int> m_posted{0};
    std::atomic<bool> m_postedOffMain{false};
    std::atomic<bool> m_fromSearch{false};
    std::atomic<bool> m_finished{false};
};

TEST_F(WebsiteSwitchTest, AcceptedSwitchRunsInOrder) {
    // Guards snapshots, since onStep may be called from a worker while the test thread later reads
    // the vector.
    std::mutex mutex;
    std::vector<Snapshot> snapshots;
    // Two filtered websites, so the test can see that selecting InkHarbor removes just that one
    // and leaves PanelBay.
    setFilterSources({"InkHarbor", "PanelBay"});
    auto list = openList(/*fromSearch=*/true);
    ASSERT_TRUE(list);
    list->sourceSwitch().onStep = [&](const std::string& step) {
        // The last field counts index downloads asked so far, to prove none starts before
        // handleSwitchIndexStore.
        Snapshot s{step,
                   StaticParameters::websiteInUse(),
                   tagsReplaced(),
                   m_posted.load(),
                   defaultReferer(),
                   server().requestsMatching("/site/1/index.gz").size()};
        std::lock_guard lock(mutex);
        snapshots.push_back(s);
        // The last step of a switch. Setting the flag lets the run-loop wait below return.
        if (step == "setImageLoaderHeader") m_finished = true;
    };
    const IndexPath ink = pathOf("InkHarbor");

    // These checks run right after the tap, before any switch work has completed: the HUD is up,
    // the row is checked but disabled, and the filter has already dropped InkHarbor.
    list->table()->userSelectRow(ink);
    auto hud = list->progressHud();
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->labelText(), platform::localizedString("switching"));
    EXPECT_EQ(hud->minSize(), (Size{150, 100}));
    EXPECT_TRUE(cellAt(*list, ink)->checkbox()->isOn());
    EXPECT_FALSE(cellAt(*list, ink)->checkbox()->isEnabled());
    EXPECT_EQ(filterSources(), (std::vector<std::string>{"PanelBay"}));

    // Pumps the main run loop until finish has run, then drains the high-priority global queue so
    // no switch work is still pending.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_finished.load(); }));
    platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();

    const std::string ref = coverRef("mangachan"), newRef = coverRef("InkHarbor");
    // The website in use changes at "websiteInUseDic". Tags are replaced at "setTagJson". The
    // notification is posted at "br_switch_website". The Referer changes only at
    // "setImageLoaderHeader", after "done".
    const std::vector<Snapshot> expected{
        {"tagList", "mangachan", false, 0, ref, 0},
        {"websiteInUseDic", "InkHarbor", false, 0, ref, 0},
        {"setTagJson", "InkHarbor", true, 0, ref, 0},
        {"br_switch_website", "InkHarbor", true, 1, ref, 0},
        {"handleSwitchIndexStore", "InkHarbor", true, 1, ref, std::nullopt},
        {"done", "InkHarbor", true, 1, ref, std::nullopt},
        {"setImageLoaderHeader", "InkHarbor", true, 1, newRef, std::nullopt},
    };
    ASSERT_EQ(snapshots.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].step);
        EXPECT_EQ(snapshots[i].step, expected[i].step);
        EXPECT_EQ(snapshots[i].websiteInUse, expected[i].websiteInUse);
        EXPECT_EQ(snapshots[i].tagsReplaced, expected[i].tagsReplaced);
        EXPECT_EQ(snapshots[i].posted, expected[i].posted);
        EXPECT_EQ(snapshots[i].referer, expected[i].referer);
        // From handleSwitchIndexStore on, the index build may already be downloading, so the
        // request count is not compared.
        if (expected[i].indexRequests) {
            EXPECT_EQ(snapshots[i].indexRequests, expected[i].indexRequests);
        }
    }
    EXPECT_TRUE(m_postedOffMain) << "observers hear the switch on the worker";
    EXPECT_TRUE(m_fromSearch);

    // The tag list was asked with the feed Referer and is not put into the feed cache.
    auto asked = server().requestsMatching("/site/1/tags.gz");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Referer"), StaticParameters::getMangaRefer());
    EXPECT_FALSE(fs::exists(*ComicFileManager::getjsonSavedPath(tagListLink("InkHarbor"))));
    // The served list for this website has four recommended tags.
    EXPECT_EQ(AppDelegate::sharedTagJson()->countOfRecommends(), 4);

    // The record is stored with its language, and survives a restart.
    platform::Preferences::resetStandard();
    StaticParameters::resetCopies();
    EXPECT_EQ(StaticParameters::websiteInUse(), "InkHarbor");
    EXPECT_EQ(StaticParameters::mangaLanguase(), "English");

    EXPECT_EQ(list->checkedIndexPath(), ink);
    // On success the HUD turns into a checkmark with "done". One second later both the HUD and the
    // presented list are gone.
    EXPECT_EQ(hud->mode(), ProgressHud::Mode::CustomView);
    EXPECT_EQ(hud->customImage()->name, "Checkmark");
    EXPECT_EQ(hud->labelText(), platform::localizedString("done"));
    EXPECT_TRUE(m_root->presentedViewController());
    clock.advanceBy(1.0);
    EXPECT_FALSE(m_root->presentedViewController());
    EXPECT_FALSE(hud->isShowing());

    // The index build of the new website ran on the index queue.
    settle();
    EXPECT_EQ(indexNames("InkHarbor").size(),
              static_cast<size_t>(catalogue().comicCount(siteIndex("InkHarbor"))));
}

// Each case controls where the tag list can come from and whether the switch must be accepted.
// recommends is the expected count of the list that ends up shared.
TEST_F(WebsiteSwitchTest, TagListSourcesAndRefusals) {
    const std::string link = tagListLink("InkHarbor");
    const std::string path = "/site/" + std::to_string(siteIndex("InkHarbor")) + "/tags.gz";
    struct Case {
        const char* name;
        std::optional<feedserver::Fault> fault;
        std::optional<std::string> served; // replaces the server's document (plain text, gzipped)
        std::optional<std::string> cached;
        bool accepted;
        int64_t recommends; // of the accepted list
    } cases[] = {
        {"network list", std::nullopt, std::nullopt, tagList({"cached"}), true, 4},
        {"offline, list cached", feedserver::Fault{.dropConnection = true}, std::nullopt, tagList({"a", "b"}),
         true, 2},
        {"error page, list cached", feedserver::Fault{.status = 404}, std::nullopt, tagList({"a", "b"}), true,
         2},
        {"offline, nothing cached", feedserver::Fault{.dropConnection = true}, std::nullopt, std::nullopt,
         false, 0},
        {"no recommended tag", std::nullopt, tagList({}), tagList({"a", "b"}), false, 0},
        {"not a tag list", std::nullopt, std::string("[1, 2, 3]"), std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) server().setFault(path, *c.fault);
        if (c.served) serveInstead(path, platform::gzipCompress(*c.served));
        if (c.cached) cacheFeed(link, *c.cached);
        // The filter holds only InkHarbor, so every case can check that the chosen website leaves
        // it.
        setFilterSources({"InkHarbor"});

        auto list = openList();
        ASSERT_TRUE(list);
        const IndexPath before = list->checkedIndexPath();
        list->table()->userSelectRow(pathOf("InkHarbor"));
        // Waits until the switch has either completed or been refused.
        finishSwitch(*list);

        // The chosen website leaves the filter whatever the outcome.
        EXPECT_EQ(filterSources(), std::vector<std::string>{});
        auto hud = list->progressHud();
        if (c.accepted) {
            EXPECT_EQ(StaticParameters::websiteInUse(), "InkHarbor");
            EXPECT_EQ(AppDelegate::sharedTagJson()->countOfRecommends(), c.recommends);
            EXPECT_EQ(m_posted.load(), 1);
            EXPECT_EQ(defaultReferer(), coverRef("InkHarbor"));
            EXPECT_EQ(hud->labelText(), platform::localizedString("done"));
        } else {
            EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
            EXPECT_FALSE(tagsReplaced());
            EXPECT_EQ(m_posted.load(), 0);
            EXPECT_EQ(defaultReferer(), coverRef("mangachan"));
            // A refused switch keeps the previous checked row, shows a text-mode HUD with
            // "switchFailed", and leaves the list presented after the HUD goes.
            EXPECT_EQ(list->checkedIndexPath(), before);
            EXPECT_EQ(hud->mode(), ProgressHud::Mode::Text);
            EXPECT_EQ(hud->labelText(), platform::localizedString("switchFailed"));
            // Redrawn from the unchanged website in use.
            EXPECT_FALSE(cellAt(*list, pathOf("InkHarbor"))->checkbox()->isOn());
            EXPECT_TRUE(cellAt(*list, before)->checkbox()->isOn());
            clock.advanceBy(1.0);
            EXPECT_FALSE(hud->isShowing());
            EXPECT_TRUE(m_root->presentedViewController()) << "a refused switch keeps the list open";
        }

        // Next case from the same start.
        settle();
        server().clearFaults();
        fs::remove(*ComicFileManager::getjsonSavedPath(link));
        fs::remove(indexPath("InkHarbor"));
        removeServed(path);
        Application::shared().reset();
        installConfiguration(configDocument());
        useWebsite("mangachan");
        AppDelegate::setTagJson(m_oldTags);
        AppDelegate::setImageLoaderHeader(coverRef("mangachan"));
        m_posted = 0;
        clearSteps();
    }
}

// Tapping the checkbox of a row in another language section switches directly to that website, and
// the language switches with it.
TEST_F(WebsiteSwitchTest, BoxOfAnotherLanguageSwitchesToItsWebsite) {
    buildIndex("InkHarbor");
    auto list = openList();
    ASSERT_TRUE(list);
    const IndexPath target = pathOf("漫画岛");
    // Guarantees the target really lies in a different language section from the website in use.
    ASSERT_NE(target.section, list->checkedIndexPath().section);
    ASSERT_TRUE(cellAt(*list, target)->checkbox()->sendTap());
    finishSwitch(*list);
    EXPECT_EQ(StaticParameters::websiteInUse(), "漫画岛");
    EXPECT_EQ(StaticParameters::mangaLanguase(), "中文（简体中文）");
    // Selecting a row edits the filter, but the checkbox tap must leave it untouched (nullopt, not
    // an empty list).
    EXPECT_EQ(filterSources(), std::nullopt) << "the box switched; it did not filter";
    EXPECT_EQ(list->checkedIndexPath(), target);
}

} // namespace
} // namespace sourcetest
