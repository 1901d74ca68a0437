/*
 * Tests a tag's comic feed and the topics screen against the test feed server. For the feed, this
 * covers paging through nextLink until "end", refresh starting over, failures falling back to the
 * saved copy or a toast, a refresh cancelling a page that has not arrived, the close button when
 * presented from the drawer, and the website and Referer used for comics and covers. For topics,
 * this covers cached topics shown first, replacement only by a non-empty download, spinner
 * removal, a missing topics link, cells per row by device, and the "more" list. The fixture serves
 * generated gzip pages and keeps their uncompressed JSON to compute expected counts.
 */
#include <map>

#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/ComicTagViewController.h"
#include "Classes/Catalogue/RecommendCatsVC.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Model/CoverPageJson.h"
#include "Classes/Model/RecommendCatJson.h"
#include "home/HomeFixture.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Toast.h"

namespace hometest {
namespace {

// The texts of the toasts showing over a view.
std::vector<std::string> toastsIn(View& root) {
    // Only direct subviews of the given view are searched, so toasts deeper in the hierarchy are
    // not counted.
    std::vector<std::string> texts;
    for (const auto& v : root.subviews())
        if (auto* toast = dynamic_cast<Toast*>(v.get())) texts.push_back(toast->text());
    return texts;
}

class TagFeedTest : public HomeTest {
protected:
    int site() { return siteIndex(englishSite()); }
    // A tag whose feed the server sends as `pages` pages of `perPage` comics, named "page.item".
    int tagWithPages(int pages, int perPage = 4) {
        // Every generated feed uses tag 0.
        const int tag = 0;
        for (int p = 1; p <= pages; ++p) {
            json mangas = json::array();
            for (int i = 0; i < perPage; ++i)
                mangas.push_back({{"name", std::to_string(p) + "." + std::to_string(i)}, {"mJLink", "j"}});
            // Pages link forward: with three pages, page 1 points to page 2, page 2 to page 3, and
            // page 3 to "end".
            json page{{"mangas", mangas},
                      {"nextLink", p < pages ? pageLink(tag, p + 1) : std::string("end")}};
            // The uncompressed text is kept so counts and cache comparisons use exactly what the
            // server sends compressed.
            m_pages[p] = page.dump();
            serveInstead(pagePath(tag, p), platform::gzipCompress(page.dump()));
        }
        return tag;
    }
    std::map<int, std::string> m_pages;
    // The link the client asks for comes from the catalogue, while pagePath gives the server-side
    // path used to set faults on the same page.
    std::string pageLink(int tag, int page) { return catalogue().tagFeedLink(site(), tag, page); }
    std::string pagePath(int tag, int page) {
        return "/site/" + std::to_string(site()) + "/tag/" + std::to_string(tag) + "/" +
               std::to_string(page) + ".gz";
    }
    // The tag argument is ignored; counts are read from the pages generated last.
    size_t pageCount(int, int page) { return json::parse(m_pages[page])["mangas"].size(); }

    // With waitFirst false the caller can hold or change the first request before the feed
    // finishes loading.
    std::shared_ptr<ComicTagViewController> openFeed(const std::optional<std::string>& entry,
                                                     bool waitFirst = true) {
        auto feed = std::make_shared<ComicTagViewController>();
        feed->setTagName(std::string("Action"));
        feed->setTagEntryUrl(entry);
        m_navigation = showInNavigation(feed);
        if (waitFirst) {
            EXPECT_TRUE(pump([&] { return !feed->isLoading(); }));
        }
        return feed;
    }
    void scrollToEnd(ComicTagViewController& feed) {
        feed.gridView()->triggerInfiniteScrolling();
        EXPECT_TRUE(pump([&] { return !feed.isLoading(); }));
    }
    std::shared_ptr<NavigationController> m_navigation;
};

// With three pages of four, the feed starts with 4 items. Two scrolls reach page 3 with 12 items,
// and a pull returns to page 1 with 4.
TEST_F(TagFeedTest, PageZeroReplacesLaterPagesAppendAndRefreshStartsOver) {
    const int tag = tagWithPages(3);
    auto feed = openFeed(pageLink(tag, 1));
    EXPECT_EQ(feed->title(), "Action");
    EXPECT_EQ(feed->comicPageIndex(), 1);
    EXPECT_FALSE(feed->spinner()->superview());
    const size_t first = pageCount(tag, 1);
    EXPECT_EQ(feed->comicItemsNumber(), int64_t(first));
    EXPECT_EQ(feed->nextPageJLink(), pageLink(tag, 2));

    scrollToEnd(*feed);
    scrollToEnd(*feed);
    EXPECT_EQ(feed->comicPageIndex(), 3);
    EXPECT_EQ(feed->comicItemsNumber(), int64_t(first + pageCount(tag, 2) + pageCount(tag, 3)));
    // The grid shows every loaded item in its single section.
    EXPECT_EQ(feed->gridView()->numberOfItems(0), feed->comicItemsNumber());

    feed->refreshControl()->pull();
    ASSERT_TRUE(pump([&] { return !feed->isLoading(); }));
    EXPECT_EQ(feed->comicPageIndex(), 1);
    EXPECT_EQ(feed->comicItemsNumber(), int64_t(first));
    EXPECT_FALSE(feed->refreshControl()->isRefreshing());
    // Each good page is kept as downloaded.
    EXPECT_EQ(cachedFeed(pageLink(tag, 2)), m_pages[2]);
}

// A single page whose nextLink is "end" and whose comic has no cover or link.
TEST_F(TagFeedTest, TheEndOfTheFeedToastsAndAsksNothing) {
    const int tag = tagWithPages(1);
    serveInstead(pagePath(tag, 1),
                 platform::gzipCompress(R"({"mangas":[{"name":"Only"}],"nextLink":"end"})"));
    auto feed = openFeed(pageLink(tag, 1));
    ASSERT_EQ(feed->comicItemsNumber(), 1);
    const size_t before = server().requests().size();
    // At the end, the scroll sends no request, shows a "noMoreData" toast and stops the grid's
    // loading indicator.
    feed->gridView()->triggerInfiniteScrolling();
    EXPECT_FALSE(feed->isLoading());
    EXPECT_EQ(server().requests().size(), before);
    EXPECT_EQ(toastsIn(*feed->view()), std::vector<std::string>{platform::localizedString("noMoreData")});
    EXPECT_FALSE(feed->gridView()->isInfiniteScrollingLoading());
    // A missing "isOn" counts as ongoing.
    EXPECT_TRUE(feed->comicIsOn(0));
}

// A failed first page leaves the index at 0 with no items, removes the spinner and refresh state,
// and shows a "notLoadMore" toast.
TEST_F(TagFeedTest, AFailedFirstPageUsesTheCacheOrToastsAndChangesNothing) {
    const int tag = tagWithPages(1);
    server().setFault(pagePath(tag, 1), feedserver::Fault{.status = 500});
    auto feed = openFeed(pageLink(tag, 1));
    EXPECT_EQ(feed->comicPageIndex(), 0);
    EXPECT_EQ(feed->comicItemsNumber(), 0);
    EXPECT_FALSE(feed->spinner()->superview());
    EXPECT_FALSE(feed->refreshControl()->isRefreshing());
    EXPECT_EQ(toastsIn(*feed->view()), std::vector<std::string>{platform::localizedString("notLoadMore")});

    // The server still fails, so the pull loads the saved copy instead, setting page 1.
    cacheFeed(pageLink(tag, 1), R"({"mangas":[{"name":"Cached"}],"nextLink":"end"})");
    feed->refreshControl()->pull();
    ASSERT_TRUE(pump([&] { return !feed->isLoading(); }));
    EXPECT_EQ(feed->comicPageIndex(), 1);
    EXPECT_EQ(feed->comicName(0), "Cached");
}

// Each case saves a two-comic page, then serves a different bad answer. The saved copy must
// survive unchanged and be what the feed shows.
TEST_F(TagFeedTest, AnAnswerThatIsNoPageNeverReplacesAGoodCache) {
    const int tag = tagWithPages(1);
    const std::string good = R"({"mangas":[{"name":"Good"},{"name":"Also good"}],"nextLink":"end"})";
    struct Case {
        const char* what;
        feedserver::Fault fault;
    } cases[] = {
        {"500", {.status = 500}},
        {"HTML with 200", {.wrongContent = true}},
        {"truncated gzip", {.truncateTo = 20}},
        {"dropped connection", {.dropConnection = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cacheFeed(pageLink(tag, 1), good);
        server().setFault(pagePath(tag, 1), c.fault);
        auto feed = openFeed(pageLink(tag, 1));
        EXPECT_EQ(cachedFeed(pageLink(tag, 1)), good);
        EXPECT_EQ(feed->comicItemsNumber(), 2);
        EXPECT_EQ(feed->nextPageJLink(), "end");
        // Faults are cleared each pass so the next case's fault is the only one in force.
        server().clearFaults();
    }
}

// Page 2 is held at the server after the first page has loaded.
TEST_F(TagFeedTest, ARefreshWhilePageTwoIsOnItsWayDropsThatPage) {
    const int tag = tagWithPages(2);
    auto feed = openFeed(pageLink(tag, 1));
    server().setFault(pagePath(tag, 2), feedserver::Fault{.hold = true});
    feed->gridView()->triggerInfiniteScrolling();
    ASSERT_TRUE(pump([&] { return server().heldCount() == 1; }));
    // Another scroll to the end while page 2 is on its way asks nothing more.
    feed->gridView()->stopInfiniteScrolling();
    feed->gridView()->triggerInfiniteScrolling();

    // The pull reloads page 1 while page 2 is still held.
    feed->refreshControl()->pull();
    ASSERT_TRUE(pump([&] { return feed->comicPageIndex() == 1 && !feed->refreshControl()->isRefreshing(); }));
    // The held page arrives (the client's worker ends with it) and its completion runs.
    releaseServer();
    settle();
    EXPECT_EQ(feed->comicPageIndex(), 1);
    EXPECT_EQ(feed->comicItemsNumber(), int64_t(pageCount(tag, 1)));
    EXPECT_EQ(server().requestsMatching(pagePath(tag, 2)).size(), 1u);
}

// The feed is presented inside its own navigation controller over a plain root, as the drawer
// does.
TEST_F(TagFeedTest, FromTheDrawerTheFeedCarriesACloseButtonThatDismisses) {
    auto root = std::make_shared<ViewController>();
    m_navigation = showInNavigation(root);
    auto feed = std::make_shared<ComicTagViewController>();
    feed->setIsFromTagsList(true);
    feed->setTagEntryUrl(pageLink(tagWithPages(1), 1));
    root->presentViewController(std::make_shared<NavigationController>(feed), false);
    // Loading the view builds the navigation item's close button.
    feed->view();
    ASSERT_TRUE(feed->navigationItem().rightBarButtonItem());
    pump([&] { return !feed->isLoading(); });
    feed->closeClicked();
    EXPECT_FALSE(root->presentedViewController());
}

// The first comic pushes a detail page with the same name and detail URL, on the website in use.
TEST_F(TagFeedTest, AFeedComicOpensOnTheWebsiteInUse) {
    auto feed = openFeed(pageLink(tagWithPages(1), 1));
    ASSERT_GT(feed->comicItemsNumber(), 0);
    feed->gridView()->userSelectItem({0, 0});
    auto* detail = pushedDetail(m_navigation.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), feed->comicName(0));
    EXPECT_EQ(detail->comicDetailUrl(), feed->comicDetailJsonUrl(0));
    EXPECT_EQ(detail->comicWebsite(), StaticParameters::websiteInUse());
}

// The first page is held so a different default Referer can be set before the feed's covers are
// requested.
TEST_F(TagFeedTest, FeedCoversGoOutWithTheWebsiteInUsesRefererWhateverOthersSetMeanwhile) {
    const int tag = 0;
    const auto& website = catalogue().websites()[size_t(site())];
    json page{{"mangas", json::array({{{"name", "A"}, {"cover", catalogue().coverLink(site(), 1)}}})},
              {"nextLink", "end"}};
    serveInstead(pagePath(tag, 1), platform::gzipCompress(page.dump()));
    server().setFault(pagePath(tag, 1), feedserver::Fault{.hold = true});
    auto feed = openFeed(pageLink(tag, 1), false);
    ASSERT_TRUE(pump([&] { return server().heldCount() == 1; }));
    // Meanwhile another screen (topics, search) set its own website's Referer for its covers.
    ImageLoader::shared().setDefaultHeader("Referer", std::string("http://elsewhere/"));
    releaseServer();
    ASSERT_TRUE(pump([&] { return feed->comicItemsNumber() == 1; }));
    Application::shared().layoutIfNeeded();
    auto cell = feed->gridView()->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    auto* tile = dynamic_cast<ComicItemView*>(cell->contentView().subviews().front().get());
    ASSERT_TRUE(tile);
    ASSERT_TRUE(pump([&] { return tile->coverImageView()->image().has_value(); }));
    // The newest cover request carries the website's own coverRef, not the default set meanwhile.
    EXPECT_EQ(server().requestsMatching("/cover/*").back().header("Referer"), website.coverRef);
}

// ---- Topics ------------------------------------------------------------------------------------

class TopicsTest : public TagFeedTest {
protected:
    // The topics link and server path are per language of the English site, not per website.
    int language() { return catalogue().websites()[size_t(site())].language; }
    std::string topicsLink() { return catalogue().topicsLink(language()); }
    std::string topicsPath() { return "/lan/" + std::to_string(language()) + "/topics.gz"; }

    // With wait set, the helper waits for the default global queue to finish and then settles, so
    // loading and its main-thread completion have both run.
    std::shared_ptr<RecommendCatsVC> openTopics(bool wait = true) {
        auto topics = std::make_shared<RecommendCatsVC>();
        m_tabs = showInTabBar(topics);
        if (wait) {
            platform::DispatchQueue::global(platform::QueuePriority::Default)->waitAll();
            settle();
        }
        return topics;
    }
    std::shared_ptr<TabBarController> m_tabs;
};

// The held download leaves the cached topics on screen, with no spinner shown.
TEST_F(TopicsTest, CachedTopicsShowFirstAndADownloadReplacesThemOnlyWithATopic) {
    const std::string cached = R"([{"catName":"Cached","mangas":[{"name":"A"}]}])";
    cacheFeed(topicsLink(), cached);
    server().setFault(topicsPath(), feedserver::Fault{.hold = true});
    auto topics = openTopics(false);
    EXPECT_EQ(topics->title(), RecommendCatsVC::kTitle);
    EXPECT_EQ(topics->recommendCatJsonUrl(), topicsLink());
    ASSERT_TRUE(topics->catJson());
    EXPECT_EQ(topics->catJson()->catName(0), "Cached");
    platform::RunLoop::main().drain();
    EXPECT_FALSE(topics->spinner()) << "topics were showing: no spinner";

    // An empty list changes nothing and keeps the cache.
    serveInstead(topicsPath(), platform::gzipCompress("[]"));
    releaseServer();
    platform::DispatchQueue::global(platform::QueuePriority::Default)->waitAll();
    settle();
    EXPECT_EQ(topics->catJson()->catName(0), "Cached");
    EXPECT_EQ(cachedFeed(topicsLink()), cached);

    // With the substitute removed, the pull fetches the catalogue's real topics. These replace the
    // screen and the saved copy, one grid section per topic.
    removeServed(topicsPath());
    topics->refreshControl()->pull();
    platform::DispatchQueue::global(platform::QueuePriority::Default)->waitAll();
    settle();
    EXPECT_EQ(topics->catJson()->countOfCats(), int(catalogue().topics(language()).size()));
    EXPECT_EQ(cachedFeed(topicsLink()), catalogue().topicsDocument(language()));
    EXPECT_EQ(topics->gridView()->numberOfSections(), topics->catJson()->countOfCats());
}

// Covers a server error, a wrong content type and a normal answer. In each, the spinner ends up
// detached and stopped.
TEST_F(TopicsTest, TheSpinnerGoesOnEveryOutcome) {
    for (auto fault :
         {feedserver::Fault{.status = 500}, feedserver::Fault{.wrongContent = true}, feedserver::Fault{}}) {
        server().setFault(topicsPath(), fault);
        auto topics = openTopics();
        ASSERT_TRUE(topics->spinner());
        EXPECT_FALSE(topics->spinner()->superview());
        EXPECT_FALSE(topics->spinner()->isAnimating());
        server().clearFaults();
        // Deleting the saved topics file makes the next pass start without a cache.
        std::filesystem::remove(*ComicFileManager::getjsonSavedPath(topicsLink()));
    }
}

// Removing "cat" from every language entry leaves no topics link, so no /lan/ request is made and
// the grid is empty.
TEST_F(TopicsTest, WithoutATopicsLinkNothingLoads) {
    json document = configDocument();
    for (auto& lan : document["mangaSource"])
        lan.erase("cat");
    installConfiguration(document);
    useWebsite(englishSite());
    auto topics = openTopics();
    EXPECT_FALSE(topics->recommendCatJsonUrl());
    EXPECT_TRUE(server().requestsMatching("/lan/*").empty());
    EXPECT_EQ(topics->gridView()->numberOfSections(), 0);
}

// The first open is the default phone device.
TEST_F(TopicsTest, RowsHoldThreeCoversOnPhonesAndFourOrFiveOnTabletsByOrientation) {
    auto phone = openTopics();
    ASSERT_GT(phone->gridView()->numberOfSections(), 0);
    EXPECT_EQ(phone->gridView()->numberOfItems(0), 3);

    // On a tablet, portrait rows hold four covers; after turning to landscape and settling they
    // hold five.
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto pad = openTopics();
    EXPECT_EQ(pad->gridView()->numberOfItems(0), 4);
    ASSERT_TRUE(Application::shared().rotate(Orientation::LandscapeLeft));
    settle();
    EXPECT_EQ(pad->gridView()->numberOfItems(0), 5);
}

// The cached topic has one comic and the download fails, so the cached topic stays and its row has
// blank cells.
TEST_F(TopicsTest, ATopicShorterThanItsRowLeavesBlankCellsThatOpenNothing) {
    cacheFeed(topicsLink(), R"([{"catName":"Short","mangas":[{"name":"Only","site":"x"}]}])");
    server().setFault(topicsPath(), feedserver::Fault{.status = 404});
    auto topics = openTopics();
    Application::shared().layoutIfNeeded();
    auto cell = topics->gridView()->cellForItem({0, 2});
    ASSERT_TRUE(cell);
    // Item 2 has no comic, so its tile is hidden, and selecting it pushes no detail and leaves the
    // selected tab unchanged.
    EXPECT_TRUE(cell->contentView().subviews().front()->isHidden());
    topics->gridView()->userSelectItem({0, 2});
    EXPECT_EQ(m_tabs->selectedViewController(), topics->navigationController());
    EXPECT_FALSE(pushedDetail(topics->navigationController()));
}

TEST_F(TopicsTest, ATopicComicOpensOnItsOwnWebsiteAndItsCoverLoadsWithThatWebsitesReferer) {
    auto topics = openTopics();
    const auto& json = *topics->catJson();
    std::optional<IndexPath> other;
    // Looks through the first three items of each topic for a comic whose website differs from the
    // English site.
    for (int s = 0; s < json.countOfCats() && !other; ++s)
        for (int r = 0; r < 3 && !other; ++r)
            if (auto* comic = json.coverDic({s, r}); comic && json.website(*comic) != englishSite())
                other = IndexPath{s, r};
    ASSERT_TRUE(other) << "the sample topics mix websites";
    // Scrolling makes the cell exist before it is fetched.
    topics->gridView()->scrollToItem(*other, CollectionView::ScrollPosition::Top);
    Application::shared().layoutIfNeeded();
    auto cell = topics->gridView()->cellForItem(*other);
    ASSERT_TRUE(cell);
    auto* tile = dynamic_cast<ComicItemView*>(cell->contentView().subviews().front().get());
    ASSERT_TRUE(tile);
    ASSERT_TRUE(pump([&] { return tile->coverImageView()->image().has_value(); }))
        << "the other website's cover host refused the Referer";
    topics->gridView()->userSelectItem(*other);
    auto* detail = pushedDetail(topics->navigationController());
    ASSERT_TRUE(detail);
    const auto* comic = json.coverDic(*other);
    // The detail page uses the comic's own website, link and cover URL, not the website in use.
    EXPECT_EQ(detail->comicWebsite(), json.website(*comic));
    EXPECT_EQ(detail->comicDetailUrl(), json.JLink(*comic));
    EXPECT_EQ(detail->comicCoverUrl(), json.coverUrl(*comic));
    EXPECT_FALSE(detail->hidesBottomBarWhenPushed()) << "Topics keeps its tab bar under the detail page";
}

TEST_F(TopicsTest, TheMoreButtonListsTheWholeTopic) {
    auto topics = openTopics();
    ASSERT_GT(topics->catJson()->countOfCats(), 1);
    Application::shared().layoutIfNeeded();
    // Section 1's header holds the "more" button, and the button's tag carries the section number.
    auto header = topics->gridView()->supplementaryView(kCollectionElementKindSectionHeader, 1);
    ASSERT_TRUE(header);
    Button* more = nullptr;
    for (const auto& v : header->subviews().front()->subviews())
        if (auto* b = dynamic_cast<Button*>(v.get())) more = b;
    ASSERT_TRUE(more);
    EXPECT_EQ(more->tag(), 1);
    more->sendTap();
    auto* list = dynamic_cast<CatDetailVC*>(topics->navigationController()->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), topics->catJson()->catName(1));
    // The pushed list shows every comic of that topic, and its first item opens the detail page of
    // the topic's first comic.
    EXPECT_EQ(list->gridView()->numberOfItems(0), int(topics->catJson()->coversArray(1)->size()));
    list->gridView()->userSelectItem({0, 0});
    auto* detail = pushedDetail(topics->navigationController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), topics->catJson()->mangaName((*topics->catJson()->coversArray(1))[0]));
}

} // namespace
} // namespace hometest
