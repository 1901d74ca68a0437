#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A ring of round service bubbles over a dimmed host: a tap on a bubble reports its type and closes the
// overlay; a tap anywhere else only closes it.
class ShareBubbles : public View {
public:
    enum class BubbleType { Twitter, Facebook, SinaWeibo };
    static constexpr double kBubbleRadius = 34;
    static constexpr double kVeilAlpha = 0.4;

    // Fills `host`, with the bubbles spread evenly on a circle of `radius` around `centre` (in the
    // host's coordinates), the first straight above it.
    static std::shared_ptr<ShareBubbles> show(View& host, Point centre, double radius,
                                              std::vector<BubbleType> types,
                                              std::function<void(BubbleType)> tapped);

    ShareBubbles(Point centre, double radius, std::vector<BubbleType> types,
                 std::function<void(BubbleType)> tapped);

    Point bubbleCentre() const { return m_centre; }
    double radius() const { return m_radius; }
    const std::vector<BubbleType>& types() const { return m_types; }
    const std::vector<std::shared_ptr<Button>>& bubbles() const { return m_bubbles; }
    bool isShowing() const { return superview() != nullptr; }

    // A tap on the bubble of that type (as the person's tap would).
    bool tapBubble(BubbleType type);
    void close();

    bool performTap(Point p) override;
    void layoutSubviews() override;

private:
    void chose(BubbleType type);

    Point m_centre;
    double m_radius = 0;
    std::vector<BubbleType> m_types;
    std::function<void(BubbleType)> m_tapped;
    std::shared_ptr<View> m_veil;
    std::vector<std::shared_ptr<Button>> m_bubbles;
};

} // namespace platform::ui
