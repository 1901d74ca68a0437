// The tab bar as a front end draws it: which tab is selected, in which colour, with which image.
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/TabBarController.h"

namespace uitest {
namespace {

class TabBarTest : public UiTest {
protected:
    std::shared_ptr<TabBarController> showTabs(int count) {
        auto tabs = std::make_shared<TabBarController>();
        std::vector<std::shared_ptr<ViewController>> children;
        for (int i = 0; i < count; ++i) {
            auto c = std::make_shared<ViewController>();
            c->tabBarItem().title = "Tab " + std::to_string(i);
            c->tabBarItem().image = Image::named("tab" + std::to_string(i));
            c->tabBarItem().selectedImage = Image::named("tab" + std::to_string(i) + "Selected");
            children.push_back(c);
        }
        tabs->setViewControllers(children);
        (void)tabs->view();
        tabs->tabBar().setTintColor(Color::rgb255(228, 45, 88));
        showRoot(tabs);
        return tabs;
    }

    static std::vector<std::shared_ptr<Button>> buttons(TabBar& bar) {
        Application::shared().layoutIfNeeded();
        std::vector<std::shared_ptr<Button>> out;
        for (const auto& v : bar.subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v)) out.push_back(b);
        return out;
    }
};

// Only the selected tab is drawn selected, in the bar's tint with its selected image; the others are grey
// with their plain image. Selecting another tab moves all of it.
TEST_F(TabBarTest, OnlyTheSelectedTabIsDrawnSelectedInTheBarsTint) {
    auto tabs = showTabs(3);
    const auto brand = Color::rgb255(228, 45, 88);
    const auto grey = Color::system(SystemColor::SystemGray);
    for (int selected : {0, 2}) {
        SCOPED_TRACE("selected " + std::to_string(selected));
        tabs->setSelectedIndex(selected);
        auto row = buttons(tabs->tabBar());
        ASSERT_EQ(row.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const auto json = row[static_cast<size_t>(i)]->toJson();
            const bool on = i == selected;
            EXPECT_EQ(json["selected"], on) << i;
            EXPECT_EQ(json["titleColor"], nlohmann::json(on ? brand : grey)) << i;
            const std::string image = "tab" + std::to_string(i) + (on ? "Selected" : "");
            EXPECT_EQ(json["image"]["name"], image) << i;
        }
    }
}

} // namespace
} // namespace uitest
