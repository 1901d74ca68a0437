// The platform's own sheets and bars keep what a person reads or taps inside the safe area on the devices
// that have one, upright and turned, and stay where they were on the devices without.
#include <algorithm>
#include <functional>

#include "UiTestSupport.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CropViewController.h"
#include "platform/ui/LaunchAdView.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "support/SafeAreaCheck.h"

namespace {

using namespace uitest;

using safearea::outsideSafeArea;

const char* orientationName(Orientation o) {
    return isLandscape(o) ? "turned" : "upright";
}

std::shared_ptr<platform::media::Image> blankBitmap(int width, int height) {
    return std::make_shared<platform::media::Image>(platform::media::Image::blank(width, height));
}

// Puts one platform component up over `root` and returns the view it draws in.
struct Component {
    const char* name;
    std::function<std::shared_ptr<View>(Window&, ViewController&)> show;
};

std::shared_ptr<View> showActionSheet(Window&, ViewController& root) {
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertStyle::ActionSheet);
    for (const char* entry : {"Share", "Report"})
        sheet->addAction(entry, AlertActionStyle::Default);
    sheet->addAction("Cancel", AlertActionStyle::Cancel);
    Presenter::shared().show(sheet, &root);
    return sheet->view();
}

std::shared_ptr<View> showAlert(Window&, ViewController& root) {
    auto alert = AlertController::alertView("No connection", "The page could not be loaded.", "Cancel",
                                            {"Retry"}, 0, {});
    Presenter::shared().show(alert, &root);
    return alert->view();
}

std::shared_ptr<View> showCropScreen(Window&, ViewController& root) {
    // Wider than the screen is either way, so the image reaches the sides of its room.
    auto crop = std::make_shared<CropViewController>(Image::fromBitmap(blankBitmap(1600, 400)));
    crop->setExtraBarButton("Report", "cropReport", [] {});
    root.presentViewController(crop, false);
    return crop->view();
}

// A popover whose anchor lies in the screen's top left corner, at the size a settings panel has.
std::shared_ptr<View> showPopover(Window& window, ViewController& root) {
    auto anchor = std::make_shared<View>(Rect{0, 0, 44, 44});
    window.addSubview(anchor);
    auto panel = std::make_shared<ViewController>();
    panel->setModalPresentationStyle(ModalPresentationStyle::Popover);
    panel->setPreferredContentSize({300, 200});
    panel->popoverPresentation().sourceView = anchor;
    panel->popoverPresentation().sourceRect = anchor->bounds();
    panel->popoverPresentation().keepsPopoverOnPhone = true;
    auto button = std::make_shared<Button>(ButtonType::System);
    button->setTitle("Night mode");
    button->setFrame({0, 0, 300, 200});
    panel->view()->addSubview(button);
    root.presentViewController(panel, false);
    return panel->view();
}

std::shared_ptr<View> showLaunchAd(Window& window, ViewController&) {
    LaunchAdConfiguration settings;
    settings.frame = window.bounds();
    auto ad = LaunchAdView::show(window, settings, {});
    ad->imageArrived(Image::fromBitmap(blankBitmap(20, 20)));
    return ad;
}

// A screen a web page fills, whatever way up.
struct WebPageScreen final : ViewController {
    std::shared_ptr<WebView> web = std::make_shared<WebView>();
    void viewDidLayoutSubviews() override { web->setFrame(view()->bounds()); }
};

// A web page filling the screen, its title, address and a link drawn once it has loaded.
std::shared_ptr<View> showWebPage(Window&, ViewController& root) {
    const std::string page = "http://127.0.0.1:9/page";
    auto http = std::make_shared<platform::FakeHttpClient>();
    http->setResponse(page, 200, "<title>Sample page</title><a href=\"/next\">Next chapter</a>");
    const auto previous = platform::HttpClient::shared();
    platform::HttpClient::setShared(http);
    auto screen = std::make_shared<WebPageScreen>();
    auto web = screen->web;
    web->setFrame(screen->view()->bounds());
    screen->view()->addSubview(web);
    root.presentViewController(screen, false);
    EXPECT_TRUE(web->loadRequest(page));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !web->isLoading(); }));
    platform::HttpClient::setShared(previous);
    EXPECT_EQ(web->title(), "Sample page");
    return screen->view();
}

const Component kComponents[] = {
    {"action sheet", showActionSheet}, {"alert", showAlert},        {"crop screen", showCropScreen},
    {"popover", showPopover},          {"launch ad", showLaunchAd}, {"web page", showWebPage},
};

class SheetsSafeAreaTest : public UiTest {
protected:
    // The component shown on the device upright, then the screen turned: the problems found each way.
    void check(DeviceClass device, const Component& component) {
        Application::shared().reset();
        Device::current().setDeviceClass(device);
        auto root = std::make_shared<ViewController>();
        auto window = showRoot(root);
        auto view = component.show(*window, *root);
        safearea::expectInsideBothWays(*view);
        Presenter::shared().reset();
        platform::RunLoop::main().drain();
    }
};

TEST_F(SheetsSafeAreaTest, WhatAPersonReadsOrTapsLiesInsideTheSafeArea) {
    for (DeviceClass device : {DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad11})
        for (const auto& component : kComponents) {
            SCOPED_TRACE(std::string(component.name) + " on device " +
                         std::to_string(static_cast<int>(device)));
            check(device, component);
        }
}

// The frames a sheet, an alert and the crop screen's bar have on the devices without a safe area.
TEST_F(SheetsSafeAreaTest, DevicesWithoutASafeAreaKeepTheirFrames) {
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Pad97})
        for (Orientation o : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(device)) + " " + orientationName(o));
            Application::shared().reset();
            Device::current().setDeviceClass(device);
            auto root = std::make_shared<ViewController>();
            auto window = showRoot(root);
            ASSERT_TRUE(o == Orientation::Portrait || Application::shared().rotate(o));
            Application::shared().layoutIfNeeded();
            const Rect screen = Screen::main().bounds();

            auto sheet = showActionSheet(*window, *root);
            Application::shared().layoutIfNeeded();
            const Rect box = sheet->subviews().back()->frame();
            EXPECT_DOUBLE_EQ(box.width(), std::min(screen.width() - 16, 400.0));
            EXPECT_DOUBLE_EQ(box.x(), (screen.width() - box.width()) / 2);
            EXPECT_DOUBLE_EQ(box.maxY(), screen.height() - 8);
            Presenter::shared().reset();

            auto alert = showAlert(*window, *root);
            Application::shared().layoutIfNeeded();
            const Rect alertBox = alert->subviews().back()->frame();
            EXPECT_DOUBLE_EQ(alertBox.midY(), screen.height() / 2);
            Presenter::shared().reset();

            auto crop = showCropScreen(*window, *root);
            Application::shared().layoutIfNeeded();
            auto* controller = dynamic_cast<CropViewController*>(root->presentedViewController());
            ASSERT_TRUE(controller);
            EXPECT_EQ(crop->viewWithTag(1)->frame(), (Rect{0, 0, screen.width(), 64}));
            EXPECT_EQ(crop->viewWithTag(1)->subviews().front()->frame(), (Rect{8, 20, 88, 44}));
            EXPECT_EQ(controller->extraBarButton()->frame(), (Rect{(screen.width() - 120) / 2, 24, 120, 34}));
            const Rect image = controller->imageFrame();
            EXPECT_DOUBLE_EQ(image.x(), 16) << "the wide image fills its room across";
            EXPECT_DOUBLE_EQ(image.width(), screen.width() - 32);
            root->dismissViewController(false);
        }
}

// A sheet shown on a turned phone and turned upright again is built anew for the narrower screen.
TEST_F(SheetsSafeAreaTest, ASheetTurnedUprightFitsTheNarrowerScreen) {
    Device::current().setDeviceClass(DeviceClass::Phone47);
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    ASSERT_TRUE(Application::shared().rotate(Orientation::LandscapeLeft));
    Application::shared().layoutIfNeeded();
    auto sheet = showActionSheet(*window, *root);
    Application::shared().layoutIfNeeded();
    ASSERT_DOUBLE_EQ(sheet->subviews().back()->frame().width(), 400);
    ASSERT_TRUE(Application::shared().rotate(Orientation::Portrait));
    Application::shared().layoutIfNeeded();
    const Rect box = sheet->subviews().back()->frame();
    EXPECT_DOUBLE_EQ(box.width(), 359);
    EXPECT_DOUBLE_EQ(box.x(), 8);
    EXPECT_EQ(outsideSafeArea(*sheet), std::vector<std::string>{});
}

// A screen with a toolbar along its bottom, inside the safe area, whose last item is a "More" button at
// its right end: where a menu of actions is asked from.
struct ToolbarScreen final : ViewController {
    std::shared_ptr<Toolbar> bar = std::make_shared<Toolbar>();
    std::shared_ptr<BarButtonItem> more =
        BarButtonItem::withTitle("More", BarButtonStyle::Plain, "more:", {});
    void viewDidLoad() override {
        bar->setItems({BarButtonItem::flexibleSpace(), more});
        view()->addSubview(bar);
    }
    void viewDidLayoutSubviews() override {
        const Rect b = view()->bounds();
        const auto safe = Screen::main().safeAreaInsets();
        bar->setFrame({safe.left, b.height() - safe.bottom - 44, b.width() - safe.left - safe.right, 44});
    }
};

// On a tablet an action sheet given an anchor is a popover beside it, upright and turned, inside the safe
// area and over an undimmed screen; a tap beside it answers as its cancel button. A phone, or a sheet
// without an anchor, keeps the sheet at the bottom of the screen.
TEST_F(SheetsSafeAreaTest, AnAnchoredActionSheetIsAPopoverAtItsAnchorOnATablet) {
    struct Case {
        DeviceClass device;
        bool anchored;
        bool popover;
    };
    const Case cases[] = {
        {DeviceClass::Pad97, true, true},   {DeviceClass::Pad105, true, true},
        {DeviceClass::Pad11, true, true},   {DeviceClass::Pad129, true, true},
        {DeviceClass::Pad97, false, false}, {DeviceClass::Phone58, true, false},
    };
    for (const auto& c : cases)
        for (Orientation o : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.device)) + (c.anchored ? " anchored " : " ") +
                         orientationName(o));
            Application::shared().reset();
            Device::current().setDeviceClass(c.device);
            auto root = std::make_shared<ToolbarScreen>();
            auto window = showRoot(root);
            std::vector<std::string> ran;
            auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertStyle::ActionSheet);
            sheet->addAction("Share", AlertActionStyle::Default,
                             [&](AlertController&) { ran.push_back("Share"); });
            sheet->addAction("Cancel", AlertActionStyle::Cancel,
                             [&](AlertController&) { ran.push_back("Cancel"); });
            if (c.anchored) sheet->popoverPresentation().barButtonItem = root->more;
            Presenter::shared().show(sheet, root.get());
            // Shown upright and then turned: the sheet follows its anchor to its new place.
            ASSERT_TRUE(o == Orientation::Portrait || Application::shared().rotate(o));
            Application::shared().layoutIfNeeded();
            const Rect screen = Screen::main().bounds();
            const auto overlay = sheet->view();
            const Rect box = overlay->subviews().back()->frame();
            const auto moreView = root->more->view();
            ASSERT_TRUE(moreView);
            const Rect anchor = moreView->convertRectTo(moreView->bounds(), nullptr);
            EXPECT_EQ(safearea::outsideSafeArea(*overlay), std::vector<std::string>{});
            const Point beside{screen.width() / 3, screen.height() / 3};
            if (c.popover) {
                EXPECT_DOUBLE_EQ(box.width(), 304);
                EXPECT_DOUBLE_EQ(box.maxY(), anchor.minY() - 13) << "just above the item";
                EXPECT_NEAR(box.midX(), anchor.midX(), box.width() / 2) << "across the item";
                EXPECT_LE(box.maxX(), screen.width() - Screen::main().safeAreaInsets().right);
                EXPECT_EQ(overlay->backgroundColor()->resolved().a, 0) << "the screen under it is not dimmed";
                EXPECT_TRUE(Application::shared().handleTap(beside));
                EXPECT_FALSE(sheet->isShowing()) << "a tap beside it closes it";
                EXPECT_EQ(ran, std::vector<std::string>{"Cancel"});
            } else {
                EXPECT_DOUBLE_EQ(box.midX(), screen.width() / 2);
                EXPECT_GE(box.minY(), screen.height() / 2) << "at the bottom of the screen";
                EXPECT_GT(overlay->backgroundColor()->resolved().a, 0);
                Application::shared().handleTap(beside);
                EXPECT_TRUE(sheet->isShowing()) << "a sheet is closed by its buttons alone";
                EXPECT_TRUE(ran.empty());
            }
            Presenter::shared().reset();
            platform::RunLoop::main().drain();
        }
}

} // namespace
