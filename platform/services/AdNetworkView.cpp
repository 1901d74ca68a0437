// The screen of a shown stand-in ad: dark, the service's name in the middle, "Close" at the top right
// where a person expects it.

#include <algorithm>
#include <memory>

#include "platform/services/AdNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

using namespace ui;

constexpr double kCloseWidth = 88;
constexpr double kCloseHeight = 44;
constexpr double kMargin = 16;
// Below the status bar.
constexpr double kTopInset = 28;
constexpr int kNameTag = 1;
constexpr int kCaptionTag = 2;
constexpr int kCloseTag = 3;

class AdScreenView final : public View {
public:
    std::string typeName() const override { return "InterstitialAdView"; }
    void layoutSubviews() override {
        const double width = bounds().width();
        const double height = bounds().height();
        for (const auto& v : subviews()) {
            if (v->tag() == kCloseTag)
                v->setFrame(
                    {std::max(0.0, width - kMargin - kCloseWidth), kTopInset, kCloseWidth, kCloseHeight});
            if (v->tag() == kNameTag)
                v->setFrame({kMargin, height / 2 - 40, std::max(0.0, width - 2 * kMargin), 40});
            if (v->tag() == kCaptionTag)
                v->setFrame({kMargin, height / 2 + 4, std::max(0.0, width - 2 * kMargin), 24});
        }
    }
};

} // namespace

void InterstitialAdViewController::loadView() {
    auto root = std::make_shared<AdScreenView>();
    root->setBackgroundColor(Color::rgb255(24, 24, 28));
    root->setAccessibilityIdentifier("interstitialAd");

    auto name = std::make_shared<Label>();
    name->setTag(kNameTag);
    name->setText(m_network ? m_network->displayName() : std::string("Advertisement"));
    name->setFont(Font::boldSystem(28));
    name->setTextColor(Color::white(1));
    name->setTextAlignment(TextAlignment::Center);
    name->setAccessibilityIdentifier("interstitialAdNetwork");
    root->addSubview(name);

    auto caption = std::make_shared<Label>();
    caption->setTag(kCaptionTag);
    caption->setText("Advertisement");
    caption->setFont(Font::system(15));
    caption->setTextColor(Color::white(0.7));
    caption->setTextAlignment(TextAlignment::Center);
    root->addSubview(caption);

    auto closeButton = std::make_shared<Button>();
    closeButton->setTag(kCloseTag);
    closeButton->setTitle(kCloseTitle);
    closeButton->setTitleColor(Color::white(1));
    closeButton->setTitleFont(Font::boldSystem(17));
    closeButton->setBackgroundColor(Color::white(1, 0.2));
    closeButton->setCornerRadius(8);
    closeButton->setAccessibilityIdentifier("interstitialAdClose");
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    closeButton->addAction(ControlEvent::TouchUpInside, "close:", [weakSelf](Control&) {
        if (auto self = std::dynamic_pointer_cast<InterstitialAdViewController>(weakSelf.lock()))
            self->close();
    });
    root->addSubview(closeButton);
    setView(root);
}

} // namespace platform
