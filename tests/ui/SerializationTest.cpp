/*
 * Builds a detail screen inside a navigation controller and reads it back through the application
 * snapshot, a JSON tree of the screen and the window. A depth-first search over subviews finds
 * nodes by accessibility identifier, type, controller name or id. The test checks frames, text,
 * colours as #rrggbbaa strings, images, hidden flags and the navigation bar. It then taps the
 * favourite button by its snapshot id and reads a new snapshot. Finally it turns on dark mode to
 * see an adaptive colour resolve.
 */
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

using nlohmann::json;

class SerializationTest : public UiTest {};

// The first node (depth first) whose field equals the value.
const json* find(const json& node, const std::string& key, const json& value) {
    // A node is tested before its children, so a matching ancestor wins. Non-object nodes and
    // trees with no match give null.
    if (node.is_object() && node.contains(key) && node[key] == value) return &node;
    // Only "subviews" arrays are walked, so matches under any other key are not found.
    if (node.is_object() && node.contains("subviews"))
        for (auto& s : node["subviews"])
            if (auto* f = find(s, key, value)) return f;
    return nullptr;
}

// The screen's views are built in viewDidLoad, which the navigation controller triggers when it is
// shown. The favourite button is kept as a member.
class DetailScreen final : public ViewController {
public:
    void viewDidLoad() override {
        setTitle(std::string("Detail"));
        auto v = view();
        v->setBackgroundColor(
            Color::adaptive(Color::rgb255(255, 248, 250), Color::system(SystemColor::SystemBackground)));
        auto title = std::make_shared<Label>(Rect{10, 80, 200, 21});
        title->setText("One Piece");
        title->setFont(Font::boldSystem(17));
        title->setTextColor(Color::rgb255(228, 45, 88));
        title->setAccessibilityIdentifier("title");
        v->addSubview(title);
        auto cover = std::make_shared<ImageView>(Rect{10, 110, 90, 120});
        cover->setImage(Image::named("defaultCover"));
        cover->setCornerRadius(4);
        cover->setBorderWidth(1);
        // A white of 0.8 is 204 per channel, so it reads back as #ccccccff.
        cover->setBorderColor(Color::white(0.8));
        cover->setAccessibilityIdentifier("cover");
        v->addSubview(cover);
        favourite = std::make_shared<Button>(Rect{110, 110, 44, 44});
        favourite->setImage(IconFont::image("fa-star-o", 22, Color::white(1)), ControlState::Normal);
        favourite->setImage(IconFont::image("fa-star", 22, Color::white(1)), ControlState::Selected);
        favourite->setAccessibilityIdentifier("favourite");
        favourite->addAction(ControlEvent::TouchUpInside,
                             "favouriteClicked:", [](Control& c) { c.setSelected(!c.isSelected()); });
        v->addSubview(favourite);
        auto failed = std::make_shared<Label>(Rect{0, 300, 375, 20});
        failed->setText("netWorkFailedInfo");
        // Hidden views stay in the tree and carry hidden true.
        failed->setHidden(true);
        failed->setAccessibilityIdentifier("failed");
        v->addSubview(failed);
    }
    std::shared_ptr<Button> favourite;
};

TEST_F(SerializationTest, AScreensTreeCarriesFramesTextsColoursImagesAndHiddenFlags) {
    auto screen = std::make_shared<DetailScreen>();
    auto nav = std::make_shared<NavigationController>(screen);
    showRoot(nav);
    json snap = Application::shared().snapshot();

    EXPECT_EQ(snap["screen"]["bounds"], json::parse("[0,0,375,667]"));
    const json& window = snap["window"];
    EXPECT_EQ(window["type"], "Window");
    // The controller is looked up by its qualified class name, which includes the
    // anonymous-namespace part, so renaming or moving the class changes this string.
    auto* root = find(window, "controller", "uitest::(anonymous namespace)::DetailScreen");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)["backgroundColor"], "#fff8faff");

    auto* title = find(window, "accessibilityIdentifier", "title");
    ASSERT_TRUE(title);
    EXPECT_EQ((*title)["type"], "Label");
    EXPECT_EQ((*title)["frame"], json::parse("[10,80,200,21]"));
    EXPECT_EQ((*title)["text"], "One Piece");
    EXPECT_EQ((*title)["font"]["weight"], "bold");
    EXPECT_EQ((*title)["textColor"], "#e42d58ff");

    auto* cover = find(window, "accessibilityIdentifier", "cover");
    ASSERT_TRUE(cover);
    EXPECT_EQ((*cover)["image"]["name"], "defaultCover");
    EXPECT_EQ((*cover)["cornerRadius"], 4);
    EXPECT_EQ((*cover)["borderColor"], "#ccccccff");
    EXPECT_EQ((*find(window, "accessibilityIdentifier", "failed"))["hidden"], true);

    auto* bar = find(window, "type", "NavigationBar");
    ASSERT_TRUE(bar);
    EXPECT_EQ((*bar)["title"], "Detail");
    // The bar sits below the 20-point status bar and is 44 tall.
    EXPECT_EQ((*bar)["frame"], json::parse("[0,20,375,44]"));

    // A front end taps by id and reads the new state back.
    auto* fav = find(window, "accessibilityIdentifier", "favourite");
    ASSERT_TRUE(fav);
    EXPECT_EQ((*fav)["image"]["name"], "fa-star-o");
    EXPECT_EQ((*fav)["image"]["codepoint"], 0xf006);
    // Taps by the snapshot's id, as a front end would, and returns whether a view with that id was
    // tapped.
    EXPECT_TRUE(Application::shared().tapView((*fav)["id"].get<uint64_t>()));
    json after = Application::shared().snapshot();
    // The same id finds the button in a new snapshot, so ids hold from one snapshot to the next.
    auto* fav2 = find(after["window"], "id", (*fav)["id"]);
    EXPECT_EQ((*fav2)["selected"], true);
    EXPECT_EQ((*fav2)["image"]["name"], "fa-star");

    // The dark appearance resolves adaptive colours; the stored values stay as they were.
    Application::shared().setDarkMode(true);
    json dark = Application::shared().snapshot();
    // The root found before the switch is looked up again by id; its adaptive colour now resolves
    // to the dark value.
    EXPECT_EQ((*find(dark["window"], "id", (*root)["id"]))["backgroundColor"], "#000000ff");
}

} // namespace
} // namespace uitest
