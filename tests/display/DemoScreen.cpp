#include "DemoScreen.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace displaydemo {

using namespace platform::ui;

namespace {

std::shared_ptr<const platform::media::Image> gradient(int w, int h, uint8_t blue = 160) {
    auto img = std::make_shared<platform::media::Image>(platform::media::Image::blank(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->pixelAt(x, y);
            p[0] = static_cast<uint8_t>(40 + 200 * x / w);
            p[1] = static_cast<uint8_t>(60 + 120 * y / h);
            p[2] = blue;
            p[3] = 255;
        }
    return img;
}

// Below the status bar and the navigation bar, which lie over the content.
double contentTop() {
    return Application::shared().statusBarHeight() + NavigationBar::kHeight;
}

// Fills the space below the bars with the table.
class ListView final : public View {
public:
    std::shared_ptr<TableView> table = std::make_shared<TableView>();
    void layoutSubviews() override {
        double top = contentTop();
        table->setFrame({0, top, bounds().width(), bounds().height() - top});
    }
};

// Lays the detail screen out from its own width, so a rotation moves things.
class DetailView final : public View {
public:
    std::shared_ptr<Label> label = std::make_shared<Label>();
    std::shared_ptr<ImageView> cover = std::make_shared<ImageView>();
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<Button> alertButton = std::make_shared<Button>(ButtonType::System);
    std::shared_ptr<Button> toastButton = std::make_shared<Button>(ButtonType::System);
    // Texts wider than their views, one for each way of cutting them: a chapter button cut at its tail,
    // and a label for each other line-break mode.
    std::shared_ptr<Button> chapterButton = std::make_shared<Button>();
    std::vector<std::shared_ptr<Label>> cutLabels;
    // A full chapter title, left-aligned 10 points in from the button's edge, cut at its tail.
    std::shared_ptr<Button> chapterTitleButton = std::make_shared<Button>();
    // Looks a layer, a text view and a button give: two opposite corners rounded, a text cut on its last line
    // for each way of cutting it, and an icon raised by its image insets.
    std::shared_ptr<View> cornersView = std::make_shared<View>();
    std::shared_ptr<Button> raisedIconButton = std::make_shared<Button>();
    std::vector<std::shared_ptr<TextView>> cutTextViews;

    void layoutSubviews() override {
        double w = bounds().width();
        double top = contentTop() + 16;
        label->setFrame({16, top, w - 32, 30});
        cover->setFrame({16, top + 40, 120, 160});
        double x = 152;
        field->setFrame({x, top + 40, w - x - 16, 32});
        alertButton->setFrame({x, top + 84, w - x - 16, 44});
        toastButton->setFrame({x, top + 136, w - x - 16, 44});
        chapterButton->setFrame({16, top + 216, 64, 40});
        for (size_t i = 0; i < cutLabels.size(); ++i)
            cutLabels[i]->setFrame({96, top + 216 + 24 * static_cast<double>(i), 150, 20});
        chapterTitleButton->setFrame({16, top + 340, 230, 40});
        cornersView->setFrame({16, top + 396, 64, 40});
        raisedIconButton->setFrame({96, top + 396, 64, 64});
        for (size_t i = 0; i < cutTextViews.size(); ++i)
            cutTextViews[i]->setFrame({176, top + 396 + 56 * static_cast<double>(i), w - 192, 50});
    }
};

// The texts that do not fit, in the fonts and sizes of the application's own.
void addCutTexts(DetailView& v) {
    auto& chapter = *v.chapterButton;
    chapter.setTitle("Vol.4 Ch.27");
    chapter.setTitleFont(Font::system(14));
    chapter.setTitleColor(Color::rgb255(60, 60, 60));
    chapter.setBackgroundColor(Color::rgb255(255, 238, 240));
    chapter.setCornerRadius(4);
    chapter.setTitleLineBreakMode(LineBreakMode::TruncateTail);
    chapter.setAccessibilityIdentifier("chapterButton");
    auto& titled = *v.chapterTitleButton;
    titled.setTitle("Vol.4 Ch.27 The long way home, and back again");
    titled.setTitleFont(Font::system(14));
    titled.setTitleColor(Color::rgb255(60, 60, 60));
    titled.setBackgroundColor(Color::rgb255(255, 238, 240));
    titled.setTitleLineBreakMode(LineBreakMode::TruncateTail);
    titled.setTitleAlignment(TextAlignment::Left);
    titled.setContentEdgeInsets({0, 10, 0, 0});
    titled.setAccessibilityIdentifier("chapterTitleButton");
    const std::pair<LineBreakMode, const char*> modes[] = {
        {LineBreakMode::TruncateHead, "headLabel"}, {LineBreakMode::TruncateMiddle, "middleLabel"},
        {LineBreakMode::Clip, "clipLabel"},         {LineBreakMode::WordWrap, "wordWrapLabel"},
        {LineBreakMode::CharWrap, "charWrapLabel"},
    };
    for (auto [mode, name] : modes) {
        auto label = std::make_shared<Label>();
        label->setText("The quick brown fox jumps over");
        label->setFont(Font::system(14));
        label->setLineBreakMode(mode);
        label->setAccessibilityIdentifier(name);
        v.cutLabels.push_back(label);
    }
}

void addLooks(DetailView& v) {
    v.cornersView->setBackgroundColor(Color::rgb255(244, 153, 108));
    v.cornersView->setCornerRadius(12);
    v.cornersView->setMaskedCorners(Corner::MinXMinY | Corner::MaxXMaxY);
    v.cornersView->setAccessibilityIdentifier("cornersView");
    v.raisedIconButton->setImage(IconFont::image("ion-ios-more-outline", 36, Color::white(0.5), {36, 36}));
    v.raisedIconButton->setImageEdgeInsets({0, 0, 24, 0});
    v.raisedIconButton->setAccessibilityIdentifier("raisedIconButton");
    const std::pair<LineBreakMode, const char*> modes[] = {{LineBreakMode::TruncateTail, "tailTextView"},
                                                           {LineBreakMode::TruncateHead, "headTextView"},
                                                           {LineBreakMode::TruncateMiddle, "middleTextView"}};
    for (auto [mode, name] : modes) {
        auto text = std::make_shared<TextView>();
        text->setText("The quick brown fox jumps over the lazy dog and runs on into the woods far away");
        text->setFont(Font::system(14));
        text->setEditable(false);
        text->setScrollEnabled(false);
        text->setLineBreakMode(mode);
        text->setAccessibilityIdentifier(name);
        v.cutTextViews.push_back(text);
    }
}

class DetailController final : public ViewController {
public:
    explicit DetailController(int row) : m_row(row) { setTitle("Row " + std::to_string(row)); }
    unsigned supportedInterfaceOrientations() const override { return OrientationMask::AllButUpsideDown; }

    void loadView() override {
        auto v = std::make_shared<DetailView>();
        v->setBackgroundColor(Color::system(SystemColor::SystemBackground));
        v->label->setText("Row " + std::to_string(m_row));
        v->label->setFont(Font::boldSystem(22));
        v->label->setAccessibilityIdentifier("detailLabel");
        v->cover->setImage(Image::fromBitmap(gradient(60, 80)));
        v->cover->setContentMode(ContentMode::ScaleAspectFill);
        v->cover->setCornerRadius(6);
        v->cover->setClipsToBounds(true);
        v->cover->setUserInteractionEnabled(true);
        v->cover->setAccessibilityIdentifier("cover");
        std::weak_ptr<DetailView> weak = v;
        v->cover->addGestureRecognizer(GestureRecognizer::tap(
            "zoom",
            [weak](GestureRecognizer&) {
                auto d = weak.lock();
                if (!d) return;
                d->label->setText("Zoomed");
                // A new picture in the same view: the display keeps the old one until it has loaded.
                d->cover->setImage(Image::fromBitmap(gradient(60, 80, 40)));
            },
            2));
        v->field->setPlaceholder("Your name");
        v->field->setBorderWidth(1);
        v->field->setBorderColor(Color::lightGray());
        v->field->setCornerRadius(5);
        v->field->setAccessibilityIdentifier("nameField");
        v->field->addAction(ControlEvent::EditingChanged, "nameChanged", [weak](Control& c) {
            if (auto d = weak.lock()) d->label->setText("Hello, " + static_cast<TextField&>(c).text());
        });
        v->alertButton->setTitle("Delete…");
        v->alertButton->setAccessibilityIdentifier("deleteButton");
        v->alertButton->addAction(ControlEvent::TouchUpInside, "confirmDelete",
                                  [this](Control&) { confirmDelete(); });
        v->toastButton->setTitle("Show toast");
        v->toastButton->setAccessibilityIdentifier("toastButton");
        v->toastButton->addAction(ControlEvent::TouchUpInside, "toast", [this](Control&) {
            Toast::show(*view(), "Saved " + std::to_string(m_row), 3);
        });
        addCutTexts(*v);
        addLooks(*v);
        for (auto& s : std::initializer_list<std::shared_ptr<View>>{v->label, v->cover, v->field,
                                                                    v->alertButton, v->toastButton,
                                                                    v->chapterButton, v->chapterTitleButton})
            v->addSubview(s);
        for (auto& cut : v->cutLabels)
            v->addSubview(cut);
        v->addSubview(v->cornersView);
        v->addSubview(v->raisedIconButton);
        for (auto& text : v->cutTextViews)
            v->addSubview(text);
        setView(v);
    }

private:
    void confirmDelete() {
        auto alert =
            AlertController::make("Delete Row " + std::to_string(m_row) + "?", "This cannot be undone.");
        std::weak_ptr<View> weak = view();
        auto say = [weak](std::string text) {
            return [weak, text](AlertController&) {
                if (auto v = std::static_pointer_cast<DetailView>(weak.lock())) v->label->setText(text);
            };
        };
        alert->addAction("Cancel", AlertActionStyle::Cancel, say("Kept Row " + std::to_string(m_row)));
        alert->addAction("Delete", AlertActionStyle::Destructive,
                         say("Deleted Row " + std::to_string(m_row)));
        presentViewController(alert, true);
    }

    int m_row;
};

class ListController final : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    ListController() { setTitle("Demo"); }
    unsigned supportedInterfaceOrientations() const override { return OrientationMask::AllButUpsideDown; }

    void loadView() override {
        auto v = std::make_shared<ListView>();
        v->setBackgroundColor(Color::system(SystemColor::SystemBackground));
        m_table = v->table;
        m_table->setAccessibilityIdentifier("rows");
        m_table->registerCell("row", [] { return std::make_shared<TableViewCell>(); });
        v->addSubview(m_table);
        setView(v);
    }
    void viewDidLoad() override {
        auto self = std::dynamic_pointer_cast<ListController>(shared_from_this());
        m_table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        m_table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        m_table->reloadData();
    }

    int numberOfRows(TableView&, int) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row", ip);
        cell->textLabel().setText("Row " + std::to_string(ip.row + 1));
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
    void didSelectRow(TableView& t, IndexPath ip) override {
        t.deselectRow(ip, true);
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<DetailController>(ip.row + 1), true);
    }

private:
    std::shared_ptr<TableView> m_table;
};

} // namespace

std::shared_ptr<Window> showDemo() {
    auto window = std::make_shared<Window>();
    window->setRootViewController(std::make_shared<NavigationController>(std::make_shared<ListController>()));
    window->makeKeyAndVisible();
    return window;
}

} // namespace displaydemo
