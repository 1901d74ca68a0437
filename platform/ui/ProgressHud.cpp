/*
 * Adds overlays to a host view and registers them with the shared Hud. It takes them down either
 * at once or after a delay on the main run loop.
 */
#include "platform/ui/ProgressHud.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Hud.h"

namespace platform::ui {

std::shared_ptr<ProgressHud> ProgressHud::show(View& host, bool) {
    auto h = std::make_shared<ProgressHud>();
    // The overlay covers the host's current bounds; the animated flag is unused.
    h->setFrame(host.bounds());
    host.addSubview(h);
    Hud::shared().progressShown(h);
    return h;
}

std::shared_ptr<ProgressHud> ProgressHud::hudFor(const View& host) {
    auto& subs = host.subviews();
    // Scanned from the last subview, so the most recently added overlay is found first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto h = std::dynamic_pointer_cast<ProgressHud>(*it)) return h;
    return nullptr;
}

bool ProgressHud::hideFor(View& host, bool animated) {
    auto h = hudFor(host);
    if (!h) return false;
    h->hide(animated);
    return true;
}

void ProgressHud::hide(bool) {
    // Any hide cancels a pending delayed hide, so an immediate hide wins.
    if (m_hideTimer) RunLoop::main().cancel(m_hideTimer);
    m_hideTimer = 0;
    if (!isShowing()) return;
    // Keeps the overlay alive through removal, since the superview may own the last reference.
    auto keep = shared_from_this();
    removeFromSuperview();
    Hud::shared().progressHidden(*this);
    if (onHidden) {
        // Moved out before the call, so the handler runs once and may set a new one.
        auto fn = std::move(onHidden);
        fn();
    }
}

void ProgressHud::hide(bool animated, double afterDelay) {
    if (m_hideTimer) RunLoop::main().cancel(m_hideTimer);
    // The weak capture means a pending timer does not keep a removed overlay alive.
    std::weak_ptr<View> weak = weak_from_this();
    m_hideTimer = RunLoop::main().schedule(afterDelay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) {
            // Cleared first, so the nested hide does not cancel the timer that is now running.
            self->m_hideTimer = 0;
            self->hide(animated);
        }
    });
}

void ProgressHud::encode(nlohmann::json& j) const {
    View::encode(j);
    // Indexed in the order of the Mode enumerators.
    static const char* modes[] = {"indeterminate", "determinate", "customView", "text"};
    j["mode"] = modes[static_cast<int>(m_mode)];
    j["label"] = m_label;
    if (!m_details.empty()) j["details"] = m_details;
    if (m_image) j["image"] = *m_image;
    if (m_minSize != Size{}) j["minSize"] = m_minSize;
    if (m_boxColor) j["boxColor"] = *m_boxColor;
    if (m_mode == Mode::Determinate) j["progress"] = m_progress;
}

} // namespace platform::ui
