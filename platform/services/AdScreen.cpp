#include "platform/services/AdScreen.h"

#include <algorithm>

#include "platform/services/AdNetwork.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/Button.h"
#include "platform/ui/SafeArea.h"

namespace platform {

using namespace ui;

namespace {

// Tags 1 to 3 are how layoutSubviews finds the views that makeAdScreen adds; the two must agree.
constexpr int kHeadlineTag = 1;
constexpr int kCaptionTag = 2;
constexpr int kCloseTag = 3;
constexpr double kCloseWidth = 88;
constexpr double kCloseHeight = 44;
constexpr double kMargin = 16;
// Below the status bar's room (or the sensor housing, where it reaches further).
constexpr double kAdStatusBarRoom = 20;
constexpr double kCloseGap = 8;
constexpr double kHeadlineHeight = 40;
constexpr double kCaptionGap = 44;
constexpr double kCaptionHeight = 24;

// Root view of an ad page; the display's type name comes from the look, and headlineTop is an
// offset from the vertical middle.
class AdScreenView final : public View {
public:
    AdScreenView(std::string typeName, double headlineTop)
        : m_typeName(std::move(typeName)), m_headlineTop(headlineTop) {}
    std::string typeName() const override { return m_typeName; }
    void layoutSubviews() override {
        const double width = bounds().width(), height = bounds().height();
        // Everything a person reads or taps lies inside the safe area.
        const EdgeInsets safe = safeAreaInsetsOn(*this);
        const double left = safe.left + kMargin;
        // Room left between the safe-area sides and the margins, floored at 0. For width 375 with
        // no side insets: 375 - 32 = 343.
        const double inner = std::max(0.0, width - safe.left - safe.right - 2 * kMargin);
        // For height 812 and headlineTop -40, the headline's top edge is at 366 and the caption's
        // is at 366 + 44 = 410.
        const double headlineY = height / 2 + m_headlineTop;
        // At least 20 from the top, or the safe inset when it is larger, plus the 8 gap. A top
        // inset of 44 gives 52, and none gives 28.
        const double closeTop = std::max(kAdStatusBarRoom, safe.top) + kCloseGap;
        for (const auto& v : subviews()) {
            if (v->tag() == kCloseTag)
                v->setFrame({std::max(0.0, width - safe.right - kMargin - kCloseWidth), closeTop, kCloseWidth,
                             kCloseHeight});
            if (v->tag() == kHeadlineTag) v->setFrame({left, headlineY, inner, kHeadlineHeight});
            if (v->tag() == kCaptionTag) v->setFrame({left, headlineY + kCaptionGap, inner, kCaptionHeight});
        }
    }

private:
    std::string m_typeName;
    double m_headlineTop;
};

} // namespace

std::shared_ptr<Label> makeAdLabel(int tag, const std::string& text, Font font, Color color) {
    auto label = std::make_shared<Label>();
    label->setTag(tag);
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

std::shared_ptr<View> makeAdScreen(const AdScreenLook& look, std::function<void()> close) {
    auto root = std::make_shared<AdScreenView>(look.typeName, look.headlineTop);
    root->setBackgroundColor(look.background);
    root->setAccessibilityIdentifier(look.accessibilityId);

    auto headline =
        makeAdLabel(kHeadlineTag, look.headline, Font::boldSystem(look.headlineSize), look.headlineColor);
    // An empty id leaves the headline without an identifier.
    if (!look.headlineAccessibilityId.empty())
        headline->setAccessibilityIdentifier(look.headlineAccessibilityId);
    root->addSubview(headline);
    root->addSubview(makeAdLabel(kCaptionTag, look.caption, Font::system(15), look.captionColor));

    auto closeButton = std::make_shared<Button>();
    closeButton->setTag(kCloseTag);
    closeButton->setTitle(look.closeTitle);
    closeButton->setTitleColor(Color::white(1));
    closeButton->setTitleFont(Font::boldSystem(17));
    closeButton->setBackgroundColor(look.closeBackground);
    closeButton->setCornerRadius(8);
    // The button's id is derived from the page's, e.g. "interstitialAd" gives
    // "interstitialAdClose".
    closeButton->setAccessibilityIdentifier(look.accessibilityId + "Close");
    closeButton->addAction(ControlEvent::TouchUpInside,
                           "close:", [close = std::move(close)](Control&) { close(); });
    root->addSubview(closeButton);
    return root;
}

// Only the two ad controller types count; any other controller, subclass or not, gives false.
bool isAdScreen(const ViewController& screen) {
    return dynamic_cast<const InterstitialAdViewController*>(&screen) != nullptr ||
           dynamic_cast<const BannerAdModalViewController*>(&screen) != nullptr;
}

} // namespace platform
