/*
 * Builds a dimming overlay holding one round button per requested service, laid out on a circle,
 * and reports which one was chosen. show creates the overlay, adds a styled button for each type
 * wired back to the overlay, attaches it to the host and lays it out at once. A bubble tap or
 * tapBubble runs chose, which closes the overlay before calling the callback, while a tap
 * elsewhere only closes it.
 */
#include "platform/ui/ShareBubbles.h"

#include <cmath>
#include <numbers>

#include "platform/ui/Font.h"

namespace platform::ui {

namespace {

const char* titleOf(ShareBubbles::BubbleType type) {
    switch (type) {
    case ShareBubbles::BubbleType::Twitter:
        return "Twitter";
    case ShareBubbles::BubbleType::Facebook:
        return "Facebook";
    case ShareBubbles::BubbleType::SinaWeibo:
        return "Weibo";
    }
    // Reached only for a value outside the enum's named members.
    return "";
}

Color colourOf(ShareBubbles::BubbleType type) {
    switch (type) {
    case ShareBubbles::BubbleType::Twitter:
        return Color::rgb(29.0 / 255, 161.0 / 255, 242.0 / 255);
    case ShareBubbles::BubbleType::Facebook:
        return Color::rgb(59.0 / 255, 89.0 / 255, 152.0 / 255);
    case ShareBubbles::BubbleType::SinaWeibo:
        return Color::rgb(230.0 / 255, 22.0 / 255, 45.0 / 255);
    }
    return Color::gray();
}

} // namespace

ShareBubbles::ShareBubbles(Point centre, double radius, std::vector<BubbleType> types,
                           std::function<void(BubbleType)> tapped)
    : m_centre(centre), m_radius(radius), m_types(std::move(types)), m_tapped(std::move(tapped)) {
    setAccessibilityIdentifier("shareBubbles");
    m_veil = std::make_shared<View>();
    m_veil->setBackgroundColor(Color::black().withAlpha(kVeilAlpha));
    m_veil->setUserInteractionEnabled(false);
    addSubview(m_veil);
}

std::shared_ptr<ShareBubbles> ShareBubbles::show(View& host, Point centre, double radius,
                                                 std::vector<BubbleType> types,
                                                 std::function<void(BubbleType)> tapped) {
    auto overlay = std::make_shared<ShareBubbles>(centre, radius, std::move(types), std::move(tapped));
    overlay->setFrame(host.bounds());
    // Each button's action captures the overlay weakly, because the overlay owns the button and a
    // strong capture would keep both alive in a cycle.
    std::weak_ptr<View> weakOverlay = overlay;
    for (BubbleType type : overlay->m_types) {
        auto bubble = std::make_shared<Button>();
        bubble->setTitle(std::string(titleOf(type)));
        bubble->setTitleColor(Color::white(1));
        bubble->setTitleFont(Font::boldSystem(12));
        bubble->setBackgroundColor(colourOf(type));
        bubble->setCornerRadius(kBubbleRadius);
        bubble->setAccessibilityIdentifier(std::string("shareBubble") + titleOf(type));
        bubble->addAction(ControlEvent::TouchUpInside, "tappedBubble:", [weakOverlay, type](Control&) {
            if (auto self = std::static_pointer_cast<ShareBubbles>(weakOverlay.lock())) self->chose(type);
        });
        overlay->addSubview(bubble);
        overlay->m_bubbles.push_back(bubble);
    }
    host.addSubview(overlay);
    // Layout runs immediately, so the bubble frames are set before show returns.
    overlay->setNeedsLayout();
    overlay->layoutIfNeeded();
    return overlay;
}

void ShareBubbles::layoutSubviews() {
    m_veil->setFrame(bounds());
    const size_t n = m_bubbles.size();
    for (size_t i = 0; i < n; ++i) {
        // The angle starts at -pi/2 (straight above, with y growing downward) and steps evenly:
        // with 4 bubbles the angles are -90, 0, 90 and 180 degrees, giving top, right, bottom and
        // left.
        const double angle =
            -std::numbers::pi / 2 + 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double x = m_centre.x + m_radius * std::cos(angle);
        const double y = m_centre.y + m_radius * std::sin(angle);
        m_bubbles[i]->setFrame({x - kBubbleRadius, y - kBubbleRadius, 2 * kBubbleRadius, 2 * kBubbleRadius});
    }
}

bool ShareBubbles::tapBubble(BubbleType type) {
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i] == type && isShowing()) {
            chose(type);
            return true;
        }
    return false;
}

void ShareBubbles::chose(BubbleType type) {
    // Keeps the overlay alive across close, which may drop the host's reference, and copies the
    // callback first so it still exists when called.
    auto keep = shared_from_this();
    auto tapped = m_tapped;
    close();
    if (tapped) tapped(type);
}

void ShareBubbles::close() {
    if (superview()) removeFromSuperview();
}

bool ShareBubbles::performTap(Point) {
    // A tap that reached the overlay itself missed every bubble.
    close();
    return true;
}

} // namespace platform::ui
