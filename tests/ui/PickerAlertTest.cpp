/*
 * Three UI tests on the shared fixture. A one-component picker fed by six numbered rows is checked
 * for the rows its labels show, for clamping, and for selection by taps and drags sent through the
 * Application. An alert with a content view is checked for fonts, button tint and layout order,
 * and for a button tap that runs its action and closes the alert. An image load is checked for
 * per-load headers winning over the process-wide defaults, with the shared HTTP client swapped for
 * a fake and put back afterwards.
 */
#include "UiTestSupport.h"

#include <future>

#include "platform/foundation/FakeHttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Presenter.h"

namespace uitest {
namespace {

// Six rows titled from 1. didSelectRow logs every row the picker reports, and the test expects
// only user-driven changes to appear here.
class Numbers final : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfRowsInComponent(PickerView&, int) override { return rows; }
    std::optional<std::string> titleForRow(PickerView&, int row, int) override {
        // Index 0 shows "1", so the selected index 3 shows "4".
        return std::to_string(row + 1);
    }
    void didSelectRow(PickerView&, int row, int) override { chosen.push_back(row); }
    int rows = 6;
    std::vector<int> chosen;
};

// Only visible Label subviews count, in subview order, so the result is what the picker actually
// displays.
std::vector<std::string> shownTitles(const PickerView& picker) {
    std::vector<std::string> titles;
    for (const auto& v : picker.subviews())
        if (auto l = std::dynamic_pointer_cast<Label>(v); l && !l->isHidden()) titles.push_back(l->text());
    return titles;
}

class PickerAlertTest : public UiTest {};

TEST_F(PickerAlertTest, PickerShowsTheSelectedRowInTheBandAndTurnsByTapsAndDrags) {
    auto numbers = std::make_shared<Numbers>();
    // Five rows tall, which is room for the selected row and two neighbours on each side.
    auto picker = std::make_shared<PickerView>(Rect{0, 0, 270, PickerView::kRowHeight * 5});
    picker->setDataSource(numbers);
    picker->setDelegate(numbers);
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    picker->selectRow(3, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), 3);
    EXPECT_TRUE(numbers->chosen.empty()) << "a programmatic selection is not told";
    // The selected row sits in the middle with two neighbours either side.
    EXPECT_EQ(shownTitles(*picker), (std::vector<std::string>{"2", "3", "4", "5", "6"}));
    for (const auto& v : picker->subviews())
        if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == "4") {
            EXPECT_DOUBLE_EQ(l->frame().center().y, picker->bounds().height() / 2);
        }
    // Index 9 is past the last of six rows, index 5, so the selection clamps to 5.
    picker->selectRow(9, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), 5) << "clamped";

    // A tap one row above the band turns the wheel to that row.
    auto window = showRoot(std::make_shared<ViewController>());
    window->rootViewController()->view()->addSubview(picker);
    // Layout has to run before the conversions below, which rely on the picker's place in the
    // window.
    Application::shared().layoutIfNeeded();
    const double middle = picker->bounds().height() / 2;
    // A tap one row height above the middle moves the selection from 5 to 4.
    ASSERT_TRUE(Application::shared().handleTap(
        picker->convertPointTo({135, middle - PickerView::kRowHeight}, nullptr)));
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    // A tap in the band keeps the row.
    Application::shared().handleTap(picker->convertPointTo({135, middle}, nullptr));
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    // A drag up by two rows moves two rows on, within the rows.
    Application::shared().handlePan(picker->convertPointTo({135, middle}, nullptr),
                                    {0, -2 * PickerView::kRowHeight});
    // Two rows on from 4 would be 6, which is past the last index, so the wheel stops at 5.
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    // Only the tap to 4 and the drag to 5 are reported. The programmatic selects and the tap in
    // the band that kept 4 are not.
    EXPECT_EQ(numbers->chosen, (std::vector<int>{4, 5}));
    EXPECT_EQ(picker->toJson()["selectedRows"], nlohmann::json::array({5}));
    // There is no index 6 among six rows, so this user selection is refused.
    EXPECT_FALSE(picker->userSelectRow(6, 0));
}

TEST_F(PickerAlertTest, AlertHoldsAContentViewWithItsFontsAndTint) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto alert = AlertController::make(std::string("Title"), std::string("Message"));
    alert->setTitleFont(Font::boldSystem(25), Color::black());
    alert->setMessageFont(Font::system(18));
    alert->setButtonTint(Color::rgb255(0, 178, 238));
    auto content = std::make_shared<View>(Rect{0, 0, 10, 120});
    // The view is 10 wide and 120 tall. The checks below expect the alert to keep its height but
    // stretch it to the box's width.
    alert->setContentView(content);
    bool confirmed = false;
    alert->addAction("Cancel", AlertActionStyle::Cancel);
    alert->addAction("Confirm", AlertActionStyle::Default, [&](AlertController&) { confirmed = true; });
    // Presented over root, which is the window's root controller.
    Presenter::shared().show(alert, root.get());
    Application::shared().layoutIfNeeded();

    ASSERT_TRUE(content->superview());
    EXPECT_EQ(content->frame().height(), 120) << "its own height";
    EXPECT_EQ(content->frame().width(), content->superview()->frame().width()) << "the box's width";
    std::vector<std::shared_ptr<Label>> labels;
    std::vector<std::shared_ptr<Button>> buttons;
    // Walks the alert box's subviews in order; the font checks take the first label as the title
    // and the second as the message.
    for (const auto& v : content->superview()->subviews()) {
        if (auto l = std::dynamic_pointer_cast<Label>(v)) labels.push_back(l);
        if (auto b = std::dynamic_pointer_cast<Button>(v)) buttons.push_back(b);
    }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->font().size, 25);
    EXPECT_EQ(labels[1]->font().size, 18);
    EXPECT_LT(labels[1]->frame().maxY(), content->frame().y()) << "below the message";
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_GE(buttons[0]->frame().y(), content->frame().maxY()) << "the buttons below the content";
    // buttons[1] is taken to be Confirm, which should carry the tint set above.
    EXPECT_EQ(buttons[1]->titleColor(ControlState::Normal), Color::rgb255(0, 178, 238));
    // The buttons are pressed where they are drawn.
    ASSERT_TRUE(
        Application::shared().handleTap(buttons[1]->convertPointTo(buttons[1]->bounds().center(), nullptr)));
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(alert->isShowing());
}

TEST_F(PickerAlertTest, ImageLoadsTakeTheirOwnHeadersOverTheDefaults) {
    auto http = std::make_shared<platform::FakeHttpClient>();
    auto previous = platform::HttpClient::shared();
    // The fake client answers the load; the previous client is put back at the end of the test.
    platform::HttpClient::setShared(http);
    const std::string url = "http://127.0.0.1:1/cover.png";
    // The fake serves this URL with status 200 and a 3 by 3 blank PNG, so no network is used.
    http->setResponse(url, 200, *platform::media::encodePng(platform::media::Image::blank(3, 3)));
    ImageLoader::shared().setDefaultHeader("Referer", "http://in-use/");
    ImageLoader::shared().setDefaultHeader("User-Agent", "Agent/1");
    ImageLoadOptions options;
    // Only Referer is overridden, so User-Agent must still come from the defaults.
    options.headers = {{"Referer", "http://cover-site/"}};
    auto button = std::make_shared<Button>();
    bool done = false;
    ImageLoader::shared().load(*button, ControlState::Normal, url, {}, options,
                               [&](auto&, auto&) { done = true; });
    // Spins the main run loop until the completion sets done, with 10 as the limit.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done; }, 10));
    ASSERT_EQ(http->requests().size(), 1u);
    const auto headers = http->requests()[0].headers;
    // Collects every value sent under a name, so a header sent twice would show up as two entries
    // instead of one.
    auto value = [&](const std::string& name) {
        std::vector<std::string> v;
        for (const auto& [n, x] : headers)
            if (n == name) v.push_back(x);
        return v;
    };
    EXPECT_EQ(value("Referer"), std::vector<std::string>{"http://cover-site/"});
    EXPECT_EQ(value("User-Agent"), std::vector<std::string>{"Agent/1"});
    // The process-wide default is untouched for the next load.
    EXPECT_EQ(ImageLoader::shared().defaultHeaders().front().second, "http://in-use/");
    platform::HttpClient::setShared(previous);
}

} // namespace
} // namespace uitest
