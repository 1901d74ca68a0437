#include "DisplayTestSupport.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "DemoScreen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LaunchAdView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace displaytest {
namespace {

// The snapshot's view with that identifier (null, and a failure, when there is none).
nlohmann::json snapshotViewWithId(const nlohmann::json& tree, const std::string& id) {
    auto found = findInSnapshot(tree, "accessibilityIdentifier", id);
    EXPECT_TRUE(found) << id;
    return found ? found->view : nlohmann::json();
}

std::shared_ptr<Window> windowShowing(std::shared_ptr<ViewController> root) {
    auto window = std::make_shared<Window>();
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    return window;
}

// Every line-break mode with the name the snapshot gives it.
const std::pair<LineBreakMode, const char*> kLineBreakModes[] = {
    {LineBreakMode::WordWrap, "wordWrap"},
    {LineBreakMode::CharWrap, "charWrap"},
    {LineBreakMode::Clip, "clip"},
    {LineBreakMode::TruncateHead, "truncateHead"},
    {LineBreakMode::TruncateTail, "truncateTail"},
    {LineBreakMode::TruncateMiddle, "truncateMiddle"},
};

namespace fs = std::filesystem;

class DisplayServerTest : public DisplayTest {};

TEST_F(DisplayServerTest, EveryRouteRefusesARequestWithoutTheRightToken) {
    startServer();
    const std::string token = server.token();
    ASSERT_TRUE(
        std::regex_match(server.link(), std::regex(R"(http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32})")))
        << server.link();
    std::string wrong = token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    std::string upper = token;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        std::string query;
        httplib::Headers headers;
    };
    const std::vector<Case> refused = {
        {"no token", "", {}},
        {"empty token", "token=", {}},
        {"one character off", "token=" + wrong, {}},
        {"a prefix", "token=" + token.substr(0, 31), {}},
        {"longer", "token=" + token + "0", {}},
        {"upper case", upper == token ? "token=x" : "token=" + upper, {}},
        {"wrong header", "", {{"X-Inkshelf-Token", wrong}}},
    };
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "/"},
        {"GET", "/display.js"},
        {"GET", "/display.css"},
        {"GET", "/api/snapshot"},
        {"GET", "/api/image?view=1"},
        {"GET", "/api/file?path=x"},
        {"POST", "/api/input"},
        {"GET", "/no/such/route"},
    };
    for (const auto& [method, route] : routes)
        for (const auto& c : refused) {
            std::string path = route;
            if (!c.query.empty()) path += (route.find('?') == std::string::npos ? "?" : "&") + c.query;
            Reply r = request(method, path, R"({"type":"tap","x":1,"y":1})", c.headers);
            EXPECT_EQ(r.status, 403) << method << " " << route << " with " << c.name;
        }

    Reply viaHeader = request("GET", "/api/snapshot", {}, {{"X-Inkshelf-Token", token}});
    EXPECT_EQ(viaHeader.status, 200);
    Reply page = request("GET", "/?token=" + token);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("display.js?token=" + token), std::string::npos)
        << "the page's own requests carry it";
    EXPECT_EQ(page.body.find("__TOKEN__"), std::string::npos);

    // A new start is a new token: the old link stops working.
    server.stop();
    startServer();
    EXPECT_NE(server.token(), token);
    EXPECT_EQ(request("GET", "/?token=" + token).status, 403);
}

TEST_F(DisplayServerTest, SnapshotIsTheApplicationsAndItsVersionMovesOnlyWhenTheScreenChanges) {
    auto root = std::make_shared<ViewController>();
    auto label = std::make_shared<Label>(Rect{10, 100, 200, 30});
    label->setText("before");
    label->setAccessibilityIdentifier("message");
    root->view()->addSubview(label);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    server.setChangeWait(0.3);
    startServer();

    Reply first = get("/api/snapshot");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.contentType, "application/json");
    auto j = first.json();
    ASSERT_TRUE(j.is_object()) << first.body;
    uint64_t v = j["version"].get<uint64_t>();
    EXPECT_EQ(j["snapshot"]["screen"], Application::shared().snapshot()["screen"]);
    auto found = findInSnapshot(j["snapshot"]["window"], "accessibilityIdentifier", "message");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->view["text"], "before");

    Reply unchanged = get("/api/snapshot?after=" + std::to_string(v));
    EXPECT_EQ(unchanged.json()["version"], v) << "nothing changed: the wait ends with the same version";

    // A change made while a request waits for one ends the wait.
    server.setChangeWait(20);
    platform::RunLoop::main().post([label] { label->setText("after"); });
    auto changed = get("/api/snapshot?after=" + std::to_string(v)).json();
    EXPECT_EQ(changed["version"], v + 1);
    EXPECT_EQ(
        findInSnapshot(changed["snapshot"]["window"], "accessibilityIdentifier", "message")->view["text"],
        "after");

    EXPECT_EQ(get("/api/snapshot?after=12x").status, 400);
}

// The page cuts a text too wide for its view as the view says: every label and button title carries its
// line-break mode (a button's is the middle unless set), and a title its alignment and insets.
TEST_F(DisplayServerTest, EachTextCarriesHowItIsCutAndWhereATitleStands) {
    auto root = std::make_shared<ViewController>();
    const auto& modes = kLineBreakModes;
    for (auto [mode, name] : modes) {
        auto label = std::make_shared<Label>(Rect{10, 100, 60, 20});
        label->setText("a text wider than its label");
        label->setLineBreakMode(mode);
        label->setAccessibilityIdentifier(std::string("label-") + name);
        root->view()->addSubview(label);
        auto button = std::make_shared<Button>(Rect{10, 130, 64, 40});
        button->setTitle("Vol.4 Ch.27");
        button->setTitleLineBreakMode(mode);
        button->setAccessibilityIdentifier(std::string("button-") + name);
        root->view()->addSubview(button);
    }
    auto plain = std::make_shared<Button>(Rect{10, 180, 64, 40});
    plain->setTitle("A title");
    plain->setAccessibilityIdentifier("plain");
    auto listed = std::make_shared<Button>(Rect{10, 230, 300, 40});
    listed->setTitle("Chapter 12: a longer title");
    listed->setTitleAlignment(TextAlignment::Left);
    listed->setContentEdgeInsets({0, 10, 0, 0});
    listed->setTitleEdgeInsets({1, 2, 3, 4});
    listed->setAccessibilityIdentifier("listed");
    root->view()->addSubview(plain);
    root->view()->addSubview(listed);
    auto window = windowShowing(root);
    startServer();

    const auto tree = get("/api/snapshot").json()["snapshot"]["window"];
    auto view = [&](const std::string& id) { return snapshotViewWithId(tree, id); };
    for (auto [mode, name] : modes) {
        EXPECT_EQ(view(std::string("label-") + name)["lineBreak"], name);
        EXPECT_EQ(view(std::string("button-") + name)["lineBreak"], name);
    }
    const auto p = view("plain");
    EXPECT_EQ(p["lineBreak"], "truncateMiddle");
    EXPECT_FALSE(p.contains("titleAlignment")) << "centred";
    EXPECT_FALSE(p.contains("contentInsets"));
    const auto l = view("listed");
    EXPECT_EQ(l["titleAlignment"], "left");
    EXPECT_EQ(l["contentInsets"], nlohmann::json::array({0, 10, 0, 0}));
    EXPECT_EQ(l["titleInsets"], nlohmann::json::array({1, 2, 3, 4}));
}

// The looks a layer, a text view and a button give beside their text: which corners a corner radius
// rounds, how a text view cuts the text past its height and where its text stands, and the insets of a
// button's image. Each is left out at the platform's default (every corner; word wrapping and the text
// view's 8-point top and bottom insets; no image insets).
TEST_F(DisplayServerTest, ACornerMaskATextViewsCutAndImageInsetsAreCarried) {
    auto root = std::make_shared<ViewController>();
    auto add = [&](std::shared_ptr<View> v, const std::string& id) {
        v->setAccessibilityIdentifier(id);
        root->view()->addSubview(v);
        return v;
    };
    const std::pair<unsigned, nlohmann::json> masks[] = {
        {Corner::MinXMaxY, nlohmann::json::array({"minXMaxY"})},
        {Corner::MinXMinY | Corner::MaxXMaxY, nlohmann::json::array({"minXMinY", "maxXMaxY"})},
        {Corner::MaxXMinY | Corner::MinXMaxY | Corner::MaxXMaxY,
         nlohmann::json::array({"maxXMinY", "minXMaxY", "maxXMaxY"})},
        {0, nlohmann::json::array()},
    };
    for (size_t i = 0; i < std::size(masks); ++i) {
        auto v = add(std::make_shared<View>(Rect{10, 100, 60, 20}), "mask-" + std::to_string(i));
        v->setCornerRadius(16);
        v->setMaskedCorners(masks[i].first);
    }
    add(std::make_shared<View>(Rect{10, 100, 60, 20}), "every-corner")->setCornerRadius(16);
    for (auto [mode, name] : kLineBreakModes) {
        auto text = std::make_shared<TextView>(Rect{10, 130, 200, 40});
        text->setLineBreakMode(mode);
        add(text, std::string("text-") + name);
    }
    add(std::make_shared<TextView>(Rect{10, 130, 200, 40}), "text-plain");
    auto synopsis = std::make_shared<TextView>(Rect{10, 130, 200, 40});
    synopsis->setTextContainerInset({8, 0, 0, 0});
    add(synopsis, "text-inset");
    auto raised = std::make_shared<Button>(Rect{10, 180, 64, 64});
    raised->setImageEdgeInsets({0, 0, 24, 0});
    add(raised, "raised");
    add(std::make_shared<Button>(Rect{10, 180, 64, 64}), "centred");
    auto window = windowShowing(root);
    startServer();

    const auto tree = get("/api/snapshot").json()["snapshot"]["window"];
    auto view = [&](const std::string& id) { return snapshotViewWithId(tree, id); };
    for (size_t i = 0; i < std::size(masks); ++i)
        EXPECT_EQ(view("mask-" + std::to_string(i))["maskedCorners"], masks[i].second) << i;
    EXPECT_FALSE(view("every-corner").contains("maskedCorners"));
    for (auto [mode, name] : kLineBreakModes) {
        const auto text = view(std::string("text-") + name);
        if (mode == LineBreakMode::WordWrap)
            EXPECT_FALSE(text.contains("lineBreak")) << "the default";
        else
            EXPECT_EQ(text["lineBreak"], name);
    }
    EXPECT_FALSE(view("text-plain").contains("lineBreak")) << "word wrapping";
    EXPECT_FALSE(view("text-plain").contains("textInsets"));
    EXPECT_EQ(view("text-inset")["textInsets"], nlohmann::json::array({8, 0, 0, 0}));
    EXPECT_EQ(view("raised")["imageInsets"], nlohmann::json::array({0, 0, 24, 0}));
    EXPECT_FALSE(view("centred").contains("imageInsets"));
}

// The page is on this machine: compressing its answers only costs time (the library's brotli, at its
// highest quality, spent longer on each snapshot than sending it whole takes).
TEST_F(DisplayServerTest, AnswersGoUncompressedWhateverTheBrowserAccepts) {
    auto root = std::make_shared<ViewController>();
    auto label = std::make_shared<Label>(Rect{10, 100, 200, 30});
    label->setText(std::string(4000, 'x'));
    root->view()->addSubview(label);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    startServer();
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "/"},
        {"GET", "/display.js"},
        {"GET", "/display.css"},
        {"GET", "/images/arrowRight.svg"},
        {"GET", "/api/snapshot"},
        {"POST", "/api/input"},
    };
    for (const auto& [method, route] : routes)
        for (const char* accepted : {"br", "gzip, deflate, br, zstd", "gzip"}) {
            Reply r = request(method, withToken(route), R"({"type":"tap","x":1,"y":1})",
                              {{"Accept-Encoding", accepted}});
            EXPECT_EQ(r.status, 200) << method << " " << route;
            EXPECT_EQ(r.contentEncoding, "") << method << " " << route << " accepting " << accepted;
            EXPECT_GT(r.body.size(), 100u) << method << " " << route;
        }
}

TEST_F(DisplayServerTest, BrokenUtf8InTheTreeStillGivesAScreen) {
    auto root = std::make_shared<ViewController>();
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 20});
    label->setText("caf\xc3"); // cut inside a character, as a truncated feed title is
    root->view()->addSubview(label);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    startServer();
    Reply r = get("/api/snapshot");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.json().is_object());
    EXPECT_NE(r.body.find("caf\xef\xbf\xbd"), std::string::npos);
}

// A window showing one button at (40, 200, 120, 44) that counts its presses; `beside` is added over it.
std::shared_ptr<Window> showCountingButton(int& presses, std::shared_ptr<View> beside = nullptr) {
    auto root = std::make_shared<ViewController>();
    auto button = std::make_shared<Button>(Rect{40, 200, 120, 44});
    button->setTitle("Go");
    button->addAction(ControlEvent::TouchUpInside, "go", [&presses](Control&) { ++presses; });
    root->view()->addSubview(button);
    if (beside) root->view()->addSubview(beside);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return window;
}

TEST_F(DisplayServerTest, ATapPostedOverHttpIsHitTestedAndReachesTheButton) {
    int presses = 0;
    auto cover = std::make_shared<View>(Rect{0, 190, 60, 20}); // overlaps the button's left edge
    cover->setUserInteractionEnabled(false);
    auto window = showCountingButton(presses, cover);
    startServer();

    struct Case {
        double x, y;
        bool handled;
    };
    // Inside, the far edge (outside, half-open), above it, and under a view that takes no touches.
    const Case cases[] = {{100, 222, true}, {160, 222, false}, {100, 199, false}, {50, 205, true}};
    int expected = 0;
    for (const auto& c : cases) {
        Reply r = input({{"type", "tap"}, {"x", c.x}, {"y", c.y}});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json()["handled"], c.handled) << c.x << "," << c.y;
        expected += c.handled;
        EXPECT_EQ(presses, expected);
    }
}

TEST_F(DisplayServerTest, MalformedInputIsRefusedWithoutTouchingTheScreen) {
    displaydemo::showDemo();
    startServer();
    const std::vector<std::string> bodies = {
        "not json",
        "[]",
        R"({"x":10,"y":10})",
        R"({"type":"tap","x":"10","y":10})",
        R"({"type":"tap","x":10})",
        R"({"type":"tap","x":10,"y":10,"taps":3})",
        R"({"type":"swipe","x":10,"y":10,"direction":"sideways"})",
        R"({"type":"text","view":-1,"text":"a"})",
        R"({"type":"rotate","orientation":"diagonal"})",
        R"({"type":"alertButton","index":"0"})",
        R"({"type":"colorScheme"})",
        R"({"type":"colorScheme","scheme":"Dark"})",
        R"({"type":"colorScheme","scheme":"no-preference"})",
        R"({"type":"colorScheme","scheme":1})",
        R"({"type":"launch"})",
        // Made here from its recipe: nesting that would overflow the stack when the command is copied.
        R"({"type":"tap","x":10,"y":10,"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
    };
    for (const auto& body : bodies) {
        platform::Log::Capture log;
        Reply r = request("POST", withToken("/api/input"), body);
        EXPECT_EQ(r.status, 400) << body;
        if (body.size() > 100000) {
            EXPECT_TRUE(log.contains("display: input refused")) << "the deep command";
        }
    }
    EXPECT_EQ(Application::shared().keyWindow()->rootViewController()->presentedViewController(), nullptr);
    EXPECT_FALSE(Application::shared().snapshot()["screen"]["dark"]) << "a refused scheme leaves it light";
}

// A controller that counts the appearance changes it hears.
class TraitCounter : public ViewController {
public:
    void traitCollectionDidChange() override {
        ViewController::traitCollectionDidChange();
        ++changes;
    }
    int changes = 0;
};

// The page reports the desktop's colour scheme through the input route, and night mode forces a style on
// the key window: everything is drawn in the window's style where it forces one, else in the desktop's. When
// that appearance changes, the screens shown (the root, its children, what it presents) hear it once and the
// snapshot is drawn in one new version; a step that leaves it as it was (the same report again, a desktop
// switch under a forced style, a forced style the desktop already has, the same style again) changes nothing.
TEST_F(DisplayServerTest, TheAppearanceIsTheWindowsForcedStyleElseTheDesktopsAndRedrawsOnce) {
    auto root = std::make_shared<TraitCounter>();
    auto child = std::make_shared<TraitCounter>();
    root->addChildViewController(child);
    auto label = std::make_shared<Label>(Rect{10, 100, 200, 30});
    label->setText("words");
    label->setTextColor(Color::system(SystemColor::Label));
    label->setAccessibilityIdentifier("words");
    root->view()->addSubview(label);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto presented = std::make_shared<TraitCounter>();
    presented->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen); // the label stays drawn
    root->presentViewController(presented, false);
    platform::RunLoop::main().drain();
    server.setChangeWait(0.3);
    startServer();

    using Style = UserInterfaceStyle;
    struct Case {
        const char* step;
        const char* scheme; // the page's report, or null for the forced style below
        Style forced;
        bool redrawn;
        int changes;
        bool dark;
    };
    const Case cases[] = {
        {"light desktop", "light", {}, false, 0, false}, // the process starts light: nothing to tell
        {"dark desktop", "dark", {}, true, 1, true},
        {"dark desktop again", "dark", {}, false, 1, true},
        {"forced light", nullptr, Style::Light, true, 2, false},
        {"forced light again", nullptr, Style::Light, false, 2, false},
        {"light desktop under forced light", "light", {}, false, 2, false},
        {"dark desktop under forced light", "dark", {}, false, 2, false},
        {"forced dark over the dark desktop", nullptr, Style::Dark, true, 3, true},
        {"light desktop under forced dark", "light", {}, false, 3, true},
        {"nothing forced: the light desktop", nullptr, Style::Unspecified, true, 4, false},
        {"forced light over the light desktop", nullptr, Style::Light, false, 4, false},
        {"dark desktop under forced light", "dark", {}, false, 4, false},
        {"nothing forced: the dark desktop", nullptr, Style::Unspecified, true, 5, true},
        {"light desktop", "light", {}, true, 6, false},
    };
    uint64_t version = get("/api/snapshot").json()["version"].get<uint64_t>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        nlohmann::json j;
        if (c.scheme) {
            Reply r = input({{"type", "colorScheme"}, {"scheme", c.scheme}});
            ASSERT_EQ(r.status, 200) << r.body;
            j = r.json();
            EXPECT_EQ(j["handled"], c.redrawn);
        } else {
            window->setOverrideUserInterfaceStyle(c.forced);
            j = get("/api/snapshot").json();
        }
        for (const auto* controller : {root.get(), child.get(), presented.get()})
            EXPECT_EQ(static_cast<const TraitCounter*>(controller)->changes, c.changes);
        EXPECT_EQ(Device::current().isDarkMode(), c.dark);
        EXPECT_EQ(j["snapshot"]["screen"]["dark"], c.dark);
        EXPECT_EQ(
            findInSnapshot(j["snapshot"]["window"], "accessibilityIdentifier", "words")->view["textColor"],
            c.dark ? "#ffffffff" : "#000000ff");
        const uint64_t now = j["version"].get<uint64_t>();
        EXPECT_EQ(now, version + (c.redrawn ? 1 : 0)) << "one redraw for a change, none otherwise";
        version = now;
    }
}

TEST_F(DisplayServerTest, AnAlertButtonIsPressedByIndexOrByATapOnItsDrawnButton) {
    auto root = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<int> pressed;
    auto show = [&] {
        auto alert = AlertController::alertView("Delete?", "For good.", "Cancel", {"Delete"}, 7,
                                                [&](AlertController&, int i) { pressed.push_back(i); });
        root->presentViewController(alert, false);
    };
    startServer();

    show();
    auto alerts = get("/api/snapshot").json()["snapshot"]["alerts"]["visible"];
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["buttons"][1]["title"], "Delete");
    Reply r = input({{"type", "alertButton"}, {"index", 1}});
    EXPECT_EQ(r.json()["handled"], true);
    EXPECT_EQ(pressed, std::vector<int>{1});
    EXPECT_TRUE(r.json()["snapshot"]["alerts"]["visible"].empty()) << "the answer shows the alert gone";
    EXPECT_EQ(input({{"type", "alertButton"}, {"index", 0}}).json()["handled"], false) << "no alert left";

    // The page taps where it drew the button: the frames it sums must land on it in the C++ hit test.
    show();
    auto snapshot = get("/api/snapshot").json()["snapshot"];
    auto cancel = findInSnapshot(snapshot["window"], "title", "Cancel");
    ASSERT_TRUE(cancel);
    r = input({{"type", "tap"}, {"x", cancel->midX()}, {"y", cancel->midY()}});
    EXPECT_EQ(r.json()["handled"], true);
    EXPECT_EQ(pressed, (std::vector<int>{1, 0}));
}

TEST_F(DisplayServerTest, ImagesAreServedByViewIdAndFilesOnlyFromInsideTheSandbox) {
    auto root = std::make_shared<ViewController>();
    auto bitmap = std::make_shared<platform::media::Image>(platform::media::Image::blank(3, 2));
    bitmap->pixelAt(2, 1)[0] = 255;
    bitmap->pixelAt(2, 1)[3] = 255;
    auto cover = std::make_shared<ImageView>(Image::fromBitmap(bitmap, "http://127.0.0.1:1/cover.jpg"));
    root->view()->addSubview(cover);

    // A page image not decoded yet shows by its file; one pointing outside the sandbox shows nothing.
    const fs::path pages = home.path() / "Documents" / "comic";
    fs::create_directories(pages);
    auto pageBytes = platform::media::encodePng(*bitmap);
    ASSERT_TRUE(pageBytes);
    std::ofstream(pages / "1.png", std::ios::binary) << *pageBytes;
    const fs::path outside = fs::temp_directory_path() / ("inkshelf-outside-" + std::to_string(::getpid()));
    std::ofstream(outside) << "secret";
    fs::create_symlink(outside, pages / "link.png");

    auto page = std::make_shared<ImageView>(Image::named("page", {}));
    auto escaping = std::make_shared<ImageView>();
    {
        Image p;
        p.kind = Image::Kind::Bitmap;
        p.url = (pages / "1.png").string();
        page->setImage(p);
        p.url = outside.string();
        escaping->setImage(p);
    }
    root->view()->addSubview(page);
    root->view()->addSubview(escaping);
    auto window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    startServer();

    Reply png = get("/api/image?view=" + std::to_string(cover->viewId()));
    ASSERT_EQ(png.status, 200);
    EXPECT_EQ(png.contentType, "image/png");
    auto decoded = platform::media::decodeImage(png.body);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    EXPECT_EQ(decoded->pixelAt(2, 1)[0], 255);

    // Asked for by the serial the page knows it under: the bitmap while the view shows it, nothing once it
    // shows another.
    const std::string serial = nlohmann::json(*cover->image()).at("serial").dump();
    const std::string byKey =
        "/api/image?view=" + std::to_string(cover->viewId()) + "&k=bitmap%7C%7C%7C3x2%7C";
    EXPECT_EQ(get(byKey + serial).body, png.body);
    EXPECT_EQ(get(byKey + serial + "9").status, 204);

    EXPECT_EQ(get("/api/image?view=" + std::to_string(page->viewId())).body, *pageBytes);
    EXPECT_EQ(get("/api/image?view=" + std::to_string(escaping->viewId())).status, 404);
    // Asked from a snapshot the screen has left: a view gone, or one that shows no image now. Nothing to
    // draw, and no error for the page's console.
    EXPECT_EQ(get("/api/image?view=999999").status, 204);
    EXPECT_EQ(get("/api/image?view=" + std::to_string(root->view()->viewId())).status, 204);
    EXPECT_EQ(get("/api/image?view=abc").status, 400);

    struct Case {
        std::string path;
        int status;
    };
    const std::string homeText = home.path().string();
    const std::vector<Case> files = {
        {"Documents/comic/1.png", 200},
        {homeText + "/Documents/comic/1.png", 200},
        {"file://" + homeText + "/Documents/comic/1.png", 200},
        {"Documents/comic/../comic/1.png", 200},
        {"Documents/comic/link.png", 404},
        {"../" + fs::path(outside).filename().string(), 404},
        {outside.string(), 404},
        {"/etc/passwd", 404},
        {"Documents/comic", 404},
        {"Documents/comic/missing.png", 404},
        {"", 404},
    };
    for (const auto& c : files) {
        Reply r = get("/api/file?path=" + httplib::detail::encode_query_param(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(r.body, *pageBytes) << c.path;
        }
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.path;
    }
    fs::remove(outside);

    // The bundle's images, by a plain name only.
    const std::vector<Case> bundle = {
        {"/images/arrow_down.svg", 200}, {"/images/no_such_image.svg", 404}, {"/images/..%2Findex.html", 404},
        {"/images/../display.css", 404}, {"/images/arrow_down.png", 404},
    };
    for (const auto& c : bundle) {
        Reply r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(r.contentType, "image/svg+xml");
            EXPECT_NE(r.body.find("<svg"), std::string::npos);
        }
    }
}

// The listening socket as the kernel lists it: the local address of every socket on our port.
std::set<std::string> listeningAddresses(uint16_t port) {
    std::set<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos) continue; // 0A: listening
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                found.insert(local.substr(0, colon));
        }
    }
    return found;
}

TEST_F(DisplayServerTest, ItListensOnLoopbackOnly) {
    startServer();
    if (!fs::exists("/proc/net/tcp")) GTEST_SKIP() << "no /proc/net/tcp here";
    // 0100007F is 127.0.0.1 as the kernel prints it; nothing else, IPv6 included, may carry our port.
    EXPECT_EQ(listeningAddresses(server.port()), std::set<std::string>{"0100007F"});
}

TEST_F(DisplayServerTest, StoppingAnswersRequestsThatWaitForTheMainThread) {
    displaydemo::showDemo();
    server.setMainThreadTimeout(0.3);
    startServer();
    // The main thread is busy (not pumping): the request gives up instead of hanging.
    Reply late = request("GET", withToken("/api/snapshot"), {}, {}, false);
    EXPECT_EQ(late.status, 503);

    // A request is waiting for the main thread when the main thread itself stops the display.
    server.setMainThreadTimeout(30);
    uint16_t port = server.port();
    std::string path = withToken("/api/snapshot");
    auto waiting = std::async(std::launch::async, [port, path] {
        httplib::Client client("127.0.0.1", port);
        auto r = client.Get(path.c_str());
        return r ? r->status : 0;
    });
    // Let the request reach the server before stopping; it cannot finish while this thread is not pumping.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    server.stop();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 503);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.link(), "");
    httplib::Client client("127.0.0.1", port);
    EXPECT_FALSE(client.Get("/")) << "the port is closed";
}

// A tap sent while the main thread is busy past the answer's limit is answered 503, and still reaches the
// button once the main thread runs again, as a touch does on a device that hung; a question about the
// screen asked meanwhile is dropped, not answered late.
TEST_F(DisplayServerTest, InputSentWhileTheMainThreadIsBusyArrivesWhenItRunsAgain) {
    int presses = 0;
    auto window = showCountingButton(presses);
    server.setMainThreadTimeout(0.3);
    startServer();

    // This thread is the main thread and does not pump while it asks.
    Reply tap = request("POST", withToken("/api/input"), R"({"type":"tap","x":100,"y":222})", {}, false);
    EXPECT_EQ(tap.status, 503);
    Reply snapshot = request("GET", withToken("/api/snapshot"), {}, {}, false);
    EXPECT_EQ(snapshot.status, 503);
    EXPECT_EQ(presses, 0);
    platform::RunLoop::main().drain();
    EXPECT_EQ(presses, 1) << "the late tap reached the button once";
}

// A refused input names its number, numbered in the order sent; the first snapshot made once the main thread
// has taken it counts it taken, with a new version though the input changed nothing on the screen, so a
// page waiting for that input's outcome is answered.
TEST_F(DisplayServerTest, ARefusedInputIsNumberedAndTheSnapshotAfterItCountsItTaken) {
    auto window = windowShowing(std::make_shared<ViewController>());
    startServer();
    auto before = get("/api/snapshot").json();
    const uint64_t version = before["version"].get<uint64_t>();
    const uint64_t taken = before["inputs"].get<uint64_t>();

    server.setMainThreadTimeout(0.3);
    // This thread is the main thread and does not pump while it asks: both taps are refused.
    std::vector<uint64_t> numbers;
    for (int i = 0; i < 2; ++i) {
        Reply tap = request("POST", withToken("/api/input"), R"({"type":"tap","x":10,"y":300})", {}, false);
        ASSERT_EQ(tap.status, 503);
        auto body = tap.json();
        ASSERT_TRUE(body.contains("input")) << tap.body;
        numbers.push_back(body["input"].get<uint64_t>());
    }
    EXPECT_GT(numbers[0], taken);
    EXPECT_EQ(numbers[1], numbers[0] + 1);

    platform::RunLoop::main().drain();
    server.setMainThreadTimeout(10);
    auto after = get("/api/snapshot?after=" + std::to_string(version)).json();
    EXPECT_EQ(after["inputs"].get<uint64_t>(), numbers[1]);
    EXPECT_GT(after["version"].get<uint64_t>(), version);
    EXPECT_EQ(after["snapshot"]["window"], before["snapshot"]["window"]) << "the taps changed nothing drawn";
}

TEST_F(DisplayServerTest, AStartWithoutThePageOrOnATakenPortSaysWhy) {
    auto noPage = server.start(0, home.path());
    EXPECT_FALSE(noPage);
    EXPECT_NE(noPage.error.find("no display page"), std::string::npos);
    EXPECT_FALSE(server.isRunning());

    startServer();
    DisplayServer second;
    auto taken = second.start(server.port());
    EXPECT_FALSE(taken);
    EXPECT_NE(taken.error.find(std::to_string(server.port())), std::string::npos);
}

// The browser's page is the screen: a launch ad counts its seconds from the page's first picture, not from
// the process's start, which may be seconds earlier on a busy machine.
TEST_F(DisplayServerTest, TheLaunchAdCountsFromThePagesFirstSnapshot) {
    platform::ScopedManualClock clock;
    auto window = std::make_shared<Window>();
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    startServer();
    Screen::main().awaitViewer();
    LaunchAdConfiguration settings;
    settings.frame = window->bounds();
    auto ad = LaunchAdView::show(*window, settings, {});
    auto bitmap = std::make_shared<const platform::media::Image>(platform::media::Image::blank(4, 4));
    ad->imageArrived(platform::ui::Image::fromBitmap(bitmap, "ad"));
    ASSERT_EQ(ad->phase(), LaunchAdView::Phase::Showing);
    clock.advanceBy(10);
    EXPECT_EQ(ad->skipTitle(), "3 Skip") << "nobody has seen the ad yet";

    ASSERT_EQ(get("/api/snapshot").status, 200);
    EXPECT_TRUE(Screen::main().isSeen());
    clock.advanceBy(1);
    EXPECT_EQ(ad->skipTitle(), "2 Skip");
    clock.advanceBy(2);
    EXPECT_EQ(ad->phase(), LaunchAdView::Phase::Ending);
}

} // namespace
} // namespace displaytest
