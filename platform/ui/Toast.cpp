/*
 * Builds, places and removes a message view that dismisses itself. show creates the toast, sizes
 * it around the measured text, adds a centred label, attaches it to the host, reports it to the
 * Hud and schedules its dismissal. hide cancels any pending dismissal, detaches the toast and
 * reports that to the Hud.
 */
#include "platform/ui/Toast.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Label.h"

namespace platform::ui {

Toast::Toast(std::string text, double duration, ToastPosition position, Font font)
    : m_text(std::move(text)), m_duration(duration), m_position(position), m_font(std::move(font)) {
    setBackgroundColor(Color::white(0, 0.8));
    setCornerRadius(10);
    setUserInteractionEnabled(false);
}

std::shared_ptr<Toast> Toast::show(View& host, std::string text, double duration, ToastPosition position,
                                   Font font) {
    auto t = std::make_shared<Toast>(std::move(text), duration, position, std::move(font));
    t->m_hostId = host.viewId();
    Rect hb = host.bounds();
    const double pad = 10;
    // The text is measured against 80% of the host's width less the padding on both sides, so a
    // 300-point host gives 220. The toast is the measured text plus 10 on each side.
    Size s = TextMeasurer::measure(t->m_text, t->m_font, std::max(0.0, hb.width() * 0.8 - 2 * pad));
    double w = s.width + 2 * pad, h = s.height + 2 * pad;
    double y = position == ToastPosition::Top      ? hb.minY() + pad
               : position == ToastPosition::Center ? hb.midY() - h / 2
                                                   : hb.maxY() - h - pad;
    t->setFrame({hb.midX() - w / 2, y, w, h});
    auto label = std::make_shared<Label>(Rect{pad, pad, s.width, s.height});
    label->setText(t->m_text);
    label->setFont(t->m_font);
    label->setNumberOfLines(0);
    label->setTextColor(Color::white(1));
    label->setTextAlignment(TextAlignment::Center);
    t->addSubview(label);
    host.addSubview(t);
    Hud::shared().toastShown(t);
    std::weak_ptr<View> weak = t;
    // The scheduled block holds the toast only weakly, so the run loop does not keep a dismissed
    // toast alive. It clears m_timer first so that hide does not cancel the timer that is already
    // running.
    t->m_timer = RunLoop::main().schedule(duration, [weak] {
        if (auto self = std::static_pointer_cast<Toast>(weak.lock())) {
            self->m_timer = 0;
            self->hide();
        }
    });
    return t;
}

void Toast::hide() {
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
    // Removing the toast from its superview may drop its last owner, so this keeps it alive until
    // the Hud has been told.
    auto keep = shared_from_this();
    removeFromSuperview();
    Hud::shared().toastHidden(*this);
}

void Toast::encode(nlohmann::json& j) const {
    View::encode(j);
    static const char* positions[] = {"top", "center", "bottom"};
    j["text"] = m_text;
    j["duration"] = m_duration;
    j["position"] = positions[static_cast<int>(m_position)];
}

} // namespace platform::ui
