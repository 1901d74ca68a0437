#include <gtest/gtest.h>

#include <array>
#include <set>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Ads/SplashAdManager.h"
#include "Classes/Ads/ViewControllerNav.h"
#include "Classes/Ads/WebViewController.h"
#include "Classes/App/AppEntrance.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"

using platform::ui::LaunchAdView;
using platform::ui::NavigationController;
using platform::ui::ViewController;
using platform::ui::WebView;

namespace {

const std::string kImage = "http://127.0.0.1:9/ad.jpg";
const std::string kPage = "http://127.0.0.1:9/page";

std::shared_ptr<const AppEntrance> configuration(const std::string& json) {
    return std::make_shared<const AppEntrance>(json);
}

class Recorder final : public platform::ui::LaunchAdViewDelegate {
public:
    void launchAdTapped(LaunchAdView&, const std::optional<std::string>& model,
                        platform::ui::Point) override {
        taps.push_back(model.value_or("(none)"));
    }
    void launchAdFinished(LaunchAdView&) override { ++finished; }
    std::vector<std::string> taps;
    int finished = 0;
};

std::string smallJpeg() {
    auto image = platform::media::Image::blank(4, 4);
    std::fill(image.pixels.begin(), image.pixels.end(), 200);
    return *platform::media::encodeJpeg(image, 0.8);
}

} // namespace

class LaunchAdTest : public ::testing::Test {
protected:
    void SetUp() override {
        http = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setShared(http);
        window = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
        tabs = std::make_shared<platform::ui::TabBarController>();
        for (int i = 0; i < 2; ++i)
            navs.push_back(std::make_shared<NavigationController>(std::make_shared<ViewController>()));
        tabs->setViewControllers({navs[0], navs[1]});
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }
    void TearDown() override { platform::RunLoop::main().drain(); }
    platform::ui::LaunchAdConfiguration settings() {
        auto made = SplashAdManager::splashAdConfiguration(
            configuration(R"({"splashAd":"YES","splashAdUrl":")" + kImage + R"(","splashAdOpenUrl":")" +
                          kPage + "\"}")
                .get());
        EXPECT_TRUE(made);
        return made.value_or(platform::ui::LaunchAdConfiguration{});
    }
    void advance(double seconds) { clock.advanceBy(seconds); }

    TempHome home;
    platform::ScopedManualClock clock;
    ProcessState state;
    std::shared_ptr<platform::FakeHttpClient> http;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::TabBarController> tabs;
    std::vector<std::shared_ptr<NavigationController>> navs;
};

// Below the ad, the bottom fifth of the screen shows the application's own launch image: a shelf of
// spines, not a blank.
TEST_F(LaunchAdTest, TheBottomFifthShowsTheLaunchImage) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet, landscape" : "phone, portrait");
        if (tablet) {
            platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
            platform::ui::Screen::main().setInterfaceOrientation(platform::ui::Orientation::LandscapeLeft);
        }
        const auto size = platform::ui::Screen::main().bounds().size;
        const auto made = settings();
        ASSERT_TRUE(made.placeholder);
        const auto& bitmap = made.placeholder->bitmap;
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, static_cast<int>(size.width));
        EXPECT_EQ(bitmap->height, static_cast<int>(size.height));
        EXPECT_NE(made.placeholderColor, std::optional(platform::ui::Color::white(1)));
        EXPECT_DOUBLE_EQ(made.frame.maxY(), size.height * SplashAdManager::kImageHeightShare);
        std::set<std::array<uint8_t, 4>> colours;
        size_t white = 0, total = 0;
        for (int y = static_cast<int>(size.height * 0.8); y < bitmap->height; ++y)
            for (int x = 0; x < bitmap->width; ++x) {
                const uint8_t* p = bitmap->pixelAt(x, y);
                colours.insert({p[0], p[1], p[2], p[3]});
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
                ++total;
                EXPECT_EQ(p[3], 255);
            }
        EXPECT_EQ(white, 0u);
        EXPECT_GT(colours.size(), 8u) << "spines and a board, not one colour";
    }
    platform::ui::Screen::main().setInterfaceOrientation(platform::ui::Orientation::Portrait);
    platform::ui::Device::current().reset();
}

TEST_F(LaunchAdTest, ConfigurationGatesTheAd) {
    struct Case {
        const char* what;
        std::optional<std::string> json;
        bool shows;
    };
    const Case cases[] = {
        {"no configuration", std::nullopt, false},
        {"switch off",
         R"({"splashAd":"NO","splashAdUrl":"http://a.b/i.png","splashAdOpenUrl":"http://a.b/p"})", false},
        {"switch lower case",
         R"({"splashAd":"yes","splashAdUrl":"http://a.b/i.png","splashAdOpenUrl":"http://a.b/p"})", false},
        {"open link 9 characters",
         R"({"splashAd":"YES","splashAdUrl":"http://a.b/i.png","splashAdOpenUrl":"http://ab"})", false},
        {"open link 10 characters",
         R"({"splashAd":"YES","splashAdUrl":"http://a.b/i.png","splashAdOpenUrl":"http://a.b"})", true},
        {"image link missing", R"({"splashAd":"YES","splashAdOpenUrl":"http://a.b/page"})", false},
        {"script link",
         R"j({"splashAd":"YES","splashAdUrl":"http://a.b/i.png","splashAdOpenUrl":"javascript:alert(1)"})j",
         false},
        {"file image",
         R"({"splashAd":"YES","splashAdUrl":"file:///etc/passwd","splashAdOpenUrl":"http://a.b/page"})",
         false},
        {"no host",
         R"({"splashAd":"YES","splashAdUrl":"https:///i.png","splashAdOpenUrl":"http://a.b/page"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = c.json ? configuration(*c.json) : nullptr;
        EXPECT_EQ(SplashAdManager::splashAdConfiguration(config.get()).has_value(), c.shows);
    }
    auto made = settings();
    const auto screen = platform::ui::Screen::main().bounds();
    EXPECT_DOUBLE_EQ(made.frame.x(), 0);
    EXPECT_DOUBLE_EQ(made.frame.y(), 0);
    EXPECT_DOUBLE_EQ(made.frame.width(), screen.width());
    EXPECT_DOUBLE_EQ(made.frame.height(), screen.height() * 0.8);
    EXPECT_EQ(made.contentMode, platform::ui::ContentMode::ScaleAspectFill);
    EXPECT_EQ(made.openModel, kPage);
    EXPECT_DOUBLE_EQ(made.waitDuration, 2);
    EXPECT_DOUBLE_EQ(made.duration, 3);
}

TEST_F(LaunchAdTest, FetchedImageCountsDownAndEnds) {
    http->setResponse(kImage, 200, smallJpeg());
    auto recorder = std::make_shared<Recorder>();
    auto ad = LaunchAdView::show(*window, settings(), recorder);
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return ad->phase() != LaunchAdView::Phase::Waiting; }));
    ASSERT_EQ(ad->phase(), LaunchAdView::Phase::Showing) << "the image was fetched and decoded";
    EXPECT_EQ(ad->superview(), window.get());
    std::vector<std::string> titles{ad->skipTitle()};
    for (int i = 0; i < 2; ++i) {
        advance(1);
        titles.push_back(ad->skipTitle());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"3 Skip", "2 Skip", "1 Skip"}));
    advance(1);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Ending);
    EXPECT_NEAR(ad->adImageView()->frame().width(), ad->configuration().frame.width() * 1.5, 1e-6);
    advance(0.79);
    EXPECT_EQ(ad->superview(), window.get());
    advance(0.01);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Gone);
    EXPECT_EQ(ad->superview(), nullptr);
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(recorder->taps.empty());
}

// A device turned while the ad shows: the ad covers the turned window, its picture across the whole width
// over the same share of the height.
TEST_F(LaunchAdTest, ATurnedWindowStretchesTheAdToItsNewSize) {
    http->setResponse(kImage, 200, smallJpeg());
    auto ad = LaunchAdView::show(*window, settings(), std::make_shared<Recorder>());
    const auto configured = ad->configuration().frame;
    const auto before = window->bounds();
    window->setFrame({0, 0, before.height(), before.width()});
    window->layoutIfNeeded();
    EXPECT_EQ(ad->frame(), window->bounds());
    const auto picture = ad->adImageView()->frame();
    EXPECT_DOUBLE_EQ(picture.width(), before.height());
    EXPECT_NEAR(picture.height() / before.width(), configured.height() / before.height(), 1e-9);
}

TEST_F(LaunchAdTest, ImageLaterThanTwoSecondsIsDropped) {
    // No answer set: the fake fails the fetch; the deadline drops the ad, and an image arriving after it
    // changes nothing.
    auto ad = LaunchAdView::show(*window, settings(), std::weak_ptr<platform::ui::LaunchAdViewDelegate>());
    platform::RunLoop::main().drain();
    advance(1.99);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Waiting);
    advance(0.01);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Gone);
    EXPECT_EQ(ad->superview(), nullptr);
    ad->imageArrived(platform::ui::Image::named("ad"));
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Gone);
}

TEST_F(LaunchAdTest, TapOpensThePageOnTheSelectedTab) {
    auto manager = SplashAdManager::shareManager();
    manager->example01(configuration(R"({"splashAd":"YES","splashAdUrl":")" + kImage +
                                     R"(","splashAdOpenUrl":")" + kPage + "\"}"));
    auto ad = manager->launchAdView();
    ASSERT_TRUE(ad);
    ad->imageArrived(platform::ui::Image::named("ad"));
    advance(1);
    ad->tapAd({10, 10});
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Ending);
    EXPECT_EQ(navs[0]->viewControllers().size(), 1u);
    auto* page = dynamic_cast<WebViewController*>(navs[1]->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->URLString(), kPage);
    page->view();
    EXPECT_EQ(page->title(), "Detail");
    advance(1);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Gone);

    // With no navigation controller to push on, a tap opens nothing.
    auto plainRoot = std::make_shared<ViewController>();
    window->setRootViewController(plainRoot);
    manager->launchAdTapped(*ad, kPage, {0, 0});
    EXPECT_EQ(plainRoot->presentedViewController(), nullptr);
}

TEST_F(LaunchAdTest, CountdownWaitsWhileAPageFromTheAdShows) {
    auto ad = LaunchAdView::show(*window, settings(), std::weak_ptr<platform::ui::LaunchAdViewDelegate>());
    ad->imageArrived(platform::ui::Image::named("ad"));
    platform::NotificationCenter::defaultCenter().post(LaunchAdView::kDetailPageWillShowNotification);
    advance(5);
    EXPECT_EQ(ad->skipTitle(), "3 Skip");
    platform::NotificationCenter::defaultCenter().post(LaunchAdView::kDetailPageShowFinishNotification);
    advance(1);
    EXPECT_EQ(ad->skipTitle(), "2 Skip");
    ad->skipButton()->sendTap();
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Ending);
}

TEST(MyNavigationController, FindsTheStackToPushOn) {
    auto inner = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(inner);
    auto otherNav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    auto tabs = std::make_shared<platform::ui::TabBarController>();
    auto bare = std::make_shared<ViewController>();
    tabs->setViewControllers({otherNav, nav, bare});
    tabs->setSelectedIndex(1);
    EXPECT_EQ(myNavigationController(nav.get()), nav.get());
    EXPECT_EQ(myNavigationController(tabs.get()), nav.get());
    EXPECT_EQ(myNavigationController(inner.get()), nav.get());
    tabs->setSelectedIndex(2);
    EXPECT_EQ(myNavigationController(tabs.get()), nullptr);
    EXPECT_EQ(myNavigationController(nullptr), nullptr);
}

TEST(WebViewLinks, OnlyWebAddressesAreLoadedAndLinksResolveAgainstThePage) {
    struct Case {
        const char* url;
        bool loadable;
    };
    const Case cases[] = {
        {"http://a.b", true},
        {"HTTPS://example.org/x?y#z", true},
        {"https://u:p@host:8080/", true},
        {"http://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"inkshelf://open", false},
        {"http://a b/", false},
        {"", false},
        {"http://:80/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebView::isLoadableUrl(c.url), c.loadable) << c.url;

    const std::string html = R"h(<html><head><title> Sample &amp; ad </title></head><body>
        <a href="/next">Next page</a> <a class="x" href='more.html'>More <b>here</b></a>
        <a href="javascript:alert(1)">bad</a><a href="#top">top</a><a href="https://other.org/">Other</a>
        <abbr>no link</abbr></body></html>)h";
    EXPECT_EQ(WebView::pageTitle(html), "Sample & ad");
    auto links = WebView::pageLinks(html, "http://127.0.0.1:8080/ads/page?x=1");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "http://127.0.0.1:8080/next");
    EXPECT_EQ(links[0].title, "Next page");
    EXPECT_EQ(links[1].url, "http://127.0.0.1:8080/ads/more.html");
    EXPECT_EQ(links[1].title, "More here");
    EXPECT_EQ(links[2].url, "https://other.org/");
}

class WebPageTest : public LaunchAdTest {
protected:
    std::shared_ptr<WebViewController> open(std::optional<std::string> url) {
        auto page = std::make_shared<WebViewController>();
        page->setURLString(std::move(url));
        navs[1]->pushViewController(page, false);
        page->view();
        return page;
    }
    bool progressBarShown() {
        for (const auto& v : navs[1]->view()->subviews())
            if (dynamic_cast<platform::ui::ProgressView*>(v.get()) &&
                v->accessibilityIdentifier() == "webPageProgress")
                return true;
        return false;
    }
};

TEST_F(WebPageTest, ProgressBarFillsThenEmptiesHalfASecondLater) {
    http->setResponse(kPage, 200, "<title>Page</title><a href=\"/second\">Second</a>");
    auto page = open(kPage);
    ASSERT_TRUE(page->progressView());
    EXPECT_TRUE(progressBarShown());
    const double y = platform::ui::Application::shared().statusBarHeight() + 44 - 2;
    EXPECT_DOUBLE_EQ(page->progressView()->frame().y(), y);
    EXPECT_DOUBLE_EQ(page->progressView()->frame().height(), 2);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->webView()->title(), "Page");
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 1.0);
    advance(0.49);
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 1.0);
    advance(0.01);
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 0.0);

    // Short of done, the bar keeps its value.
    page->webView()->onProgress(0.99);
    advance(1);
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 0.99);
}

// Turned to landscape a phone has no status bar: the page still fills the view below the bar, and the
// progress bar still lies along the bar's bottom edge.
TEST_F(WebPageTest, ATurnedPhoneKeepsThePageUnderTheBarAcrossTheWidth) {
    http->setResponse(kPage, 200, "<title>Page</title>");
    auto page = open(kPage);
    platform::ui::Application::shared().layoutIfNeeded();
    ASSERT_TRUE(platform::ui::Application::shared().rotate(platform::ui::Orientation::LandscapeLeft));
    platform::ui::Application::shared().layoutIfNeeded();
    const auto bounds = page->view()->bounds();
    EXPECT_EQ(bounds.width(), 667);
    EXPECT_EQ(page->webView()->frame(), (platform::ui::Rect{0, 44, 667, bounds.height() - 44}));
    EXPECT_DOUBLE_EQ(page->progressView()->frame().y(), 44 - 2);
    EXPECT_DOUBLE_EQ(page->progressView()->frame().width(), 667);
    platform::ui::Application::shared().rotate(platform::ui::Orientation::Portrait);
}

TEST_F(WebPageTest, BackStepsThroughTheHistoryThenCloses) {
    http->setResponse(kPage, 200, "<title>First</title><a href=\"/second\">Second</a>");
    http->setResponse("http://127.0.0.1:9/second", 200, "<title>Second</title>");
    auto page = open(kPage);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }));
    ASSERT_EQ(page->webView()->links().size(), 1u);
    page->webView()->followLink(0);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->webView()->title(), "Second");
    auto back = page->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), std::optional<std::string>("←"));
    page->back();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->webView()->title(), "First");
    EXPECT_EQ(navs[1]->topViewController(), page.get());
    page->back();
    EXPECT_NE(navs[1]->topViewController(), page.get());
    advance(1);
    EXPECT_FALSE(progressBarShown()) << "the bar leaves with the screen";
}

TEST_F(WebPageTest, NoLinkOrABadOneLoadsNothing) {
    for (std::optional<std::string> url :
         {std::optional<std::string>(), std::optional<std::string>("not a link"),
          std::optional<std::string>("javascript:alert(1)")}) {
        SCOPED_TRACE(url.value_or("(none)"));
        auto page = open(url);
        EXPECT_FALSE(page->progressView());
        EXPECT_FALSE(page->webView()->url());
        EXPECT_FALSE(progressBarShown());
        navs[1]->popViewController(false);
    }
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(WebPageTest, AFailedPageSaysSoAndOffersItsLinkAgain) {
    http->setResponse(kPage, 404, "gone");
    auto page = open(kPage);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }));
    ASSERT_TRUE(page->webView()->error());
    EXPECT_NE(page->webView()->error()->find("404"), std::string::npos);
    EXPECT_EQ(page->webView()->url(), kPage);
}

namespace {

// A page of `unit` repeated up to the most the view reads.
std::string pageOf(const std::string& unit, const std::string& head = {}, const std::string& tail = {}) {
    std::string page = head;
    while (page.size() + unit.size() + tail.size() <= WebView::kMaxPageBytes)
        page += unit;
    return page + tail;
}

} // namespace

// Pages built to make a reader scan the rest of the page again for each tag or entity: each is read
// once through (its time is in bench/hostile_inputs), and what is shown is still right.
TEST(WebViewLinks, CraftedPagesAtTheSizeCapAreReadOnceThrough) {
    struct Case {
        const char* what;
        std::string html;
        std::string title;
        size_t links;
        const char* firstLinkTitle;
    };
    const Case cases[] = {
        {"one open tag of 2 MiB", pageOf("<a ", "<title>T</title>", ">"), "T", 0, ""},
        {"links that never close", pageOf("<a href=/p>x", {}, "</a>"), "", WebView::kMaxLinks, "x"},
        {"links to nowhere before one that closes", pageOf("<a href=#>x", {}, "<a href=/p>last</a>"), "", 1,
         "last"},
        {"a title of entities", pageOf("&lt;", "<title>", "</title>"), std::string(200, '<'), 0, ""},
        {"a title that never closes", pageOf("&amp; ", "<title>"), pageOf("& ").substr(0, 200), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WebView::pageTitle(c.html), c.title);
        const auto links = WebView::pageLinks(c.html, "http://127.0.0.1:8080/ads/page");
        ASSERT_EQ(links.size(), c.links);
        if (!links.empty()) {
            EXPECT_EQ(links[0].title, c.firstLinkTitle);
        }
    }
    // A link's text ends where the next link starts; entities decode once, in one pass.
    const auto links = WebView::pageLinks(
        R"(<a href="/a">one <a href='/b'>two &amp;lt; &lt;b&gt;</a> <a href=/c>three</a>)", "http://h/");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].title, "one");
    EXPECT_EQ(links[1].title, "two &lt; <b>");
    EXPECT_EQ(links[2].url, "http://h/c");
}
