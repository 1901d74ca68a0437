/*
 * Keeps the shared record of transient overlays. Toasts and progress overlays report themselves
 * through the shown and hidden calls. These calls prune expired weak entries, keep histories and
 * tell the Application something changed. Notification banners live here, each paired
 * index-for-index with a run-loop timer that later removes it. encode writes only what is alive
 * and showing, plus the status-bar message and the banner area. reset hides everything, clears the
 * histories and cancels the pending banner timers.
 */
#include "platform/ui/Hud.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"

namespace platform::ui {

Hud& Hud::shared() {
    // A function-local static, built on the first call and shared for the rest of the process.
    static Hud h;
    return h;
}

std::vector<std::shared_ptr<Toast>> Hud::visibleToasts() const {
    std::vector<std::shared_ptr<Toast>> out;
    for (auto& w : m_toasts)
        if (auto t = w.lock(); t && t->isShowing()) out.push_back(t);
    return out;
}

std::vector<std::shared_ptr<ProgressHud>> Hud::visibleProgressHuds() const {
    std::vector<std::shared_ptr<ProgressHud>> out;
    for (auto& w : m_huds)
        if (auto h = w.lock(); h && h->isShowing()) out.push_back(h);
    return out;
}

void Hud::toastShown(const std::shared_ptr<Toast>& t) {
    Application::shared().noteChange();
    // Each new showing prunes dead entries, so the list does not grow with destroyed toasts.
    std::erase_if(m_toasts, [](auto& w) { return w.expired(); });
    m_toasts.push_back(t);
    m_toastHistory.push_back(t->text());
}

void Hud::toastHidden(const Toast& t) {
    Application::shared().noteChange();
    // Only a reference arrives, so the entry is matched by address. Expired entries go in the same
    // pass.
    std::erase_if(m_toasts, [&](auto& w) { return w.expired() || w.lock().get() == &t; });
}

void Hud::progressShown(const std::shared_ptr<ProgressHud>& h) {
    Application::shared().noteChange();
    std::erase_if(m_huds, [](auto& w) { return w.expired(); });
    m_huds.push_back(h);
    // Counts every showing and is reset only by reset(), unlike m_huds, which loses entries as
    // overlays hide.
    ++m_progressShown;
}

void Hud::progressHidden(const ProgressHud& h) {
    Application::shared().noteChange();
    std::erase_if(m_huds, [&](auto& w) { return w.expired() || w.lock().get() == &h; });
}

void Hud::statusBarPosted(const StatusBarMessage& m) {
    // Records history only; it changes nothing on screen and notes no change.
    m_statusHistory.push_back(m);
}

void Hud::statusBarShown(const StatusBarMessage& m) {
    Application::shared().noteChange();
    m_statusBar = m;
}

void Hud::showNotificationBanner(std::string body, double duration) {
    Application::shared().noteChange();
    // Ids start at 1. reset() never lowers m_lastBannerId, so an id is not reused within a
    // process.
    const uint64_t id = ++m_lastBannerId;
    m_banners.push_back({id, std::move(body)});
    // The banner and its timer are pushed together, so the same index in both vectors refers to
    // one pair.
    m_bannerTimers.push_back(RunLoop::main().schedule(duration, [this, id] {
        Application::shared().noteChange();
        const auto at =
            std::find_if(m_banners.begin(), m_banners.end(), [id](auto& b) { return b.id == id; });
        // The banner is already gone, as after reset(), so there is nothing to remove.
        if (at == m_banners.end()) return;
        // Erases the timer at the banner's offset, keeping the two vectors paired.
        m_bannerTimers.erase(m_bannerTimers.begin() + (at - m_banners.begin()));
        m_banners.erase(at);
    }));
}

Rect Hud::notificationBannerArea() {
    const Rect screen = Screen::main().bounds();
    const EdgeInsets safe = Screen::main().safeAreaInsets();
    // Example: a status bar of 20 with a safe-area top of 44 gives max(20,44) + 6 = 50.
    const double top = std::max(Application::shared().statusBarHeight(), safe.top) + kBannerGap;
    const double left = safe.left + kBannerMargin, right = safe.right + kBannerMargin;
    // Width and height are floored at 0 when the insets and margins exceed the screen.
    return {left, top, std::max(0.0, screen.width() - left - right),
            std::max(0.0, screen.height() - top - safe.bottom)};
}

void Hud::statusBarHidden() {
    Application::shared().noteChange();
    m_statusBar.reset();
}

void Hud::encode(nlohmann::json& out) const {
    nlohmann::json toasts = nlohmann::json::array(), huds = nlohmann::json::array();
    for (auto& t : visibleToasts())
        toasts.push_back({{"text", t->text()}, {"viewId", t->viewId()}, {"hostId", t->hostId()}});
    for (auto& h : visibleProgressHuds())
        huds.push_back({{"label", h->labelText()},
                        {"viewId", h->viewId()},
                        {"hostId", h->superview() ? h->superview()->viewId() : 0}});
    out["toasts"] = std::move(toasts);
    out["progressHuds"] = std::move(huds);
    // Written as JSON null when no status-bar message is showing.
    out["statusBarMessage"] = m_statusBar ? nlohmann::json(*m_statusBar) : nlohmann::json(nullptr);
    nlohmann::json banners = nlohmann::json::array();
    for (const auto& b : m_banners)
        banners.push_back({{"id", b.id}, {"body", b.body}});
    out["notificationBanners"] = std::move(banners);
    out["notificationBannerArea"] = notificationBannerArea();
}

void Hud::reset() {
    for (auto& t : visibleToasts())
        t->hide();
    for (auto& h : visibleProgressHuds()) {
        h->onHidden = nullptr;
        h->hide(false);
    }
    m_toasts.clear();
    m_toastHistory.clear();
    m_huds.clear();
    m_progressShown = 0;
    StatusBarNotification::dismiss();
    m_statusHistory.clear();
    // Timers are cancelled before the banners are cleared. A timer that still fired would find no
    // banner and return early.
    for (auto timer : m_bannerTimers)
        RunLoop::main().cancel(timer);
    m_bannerTimers.clear();
    m_banners.clear();
}

} // namespace platform::ui
