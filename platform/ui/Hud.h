#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"
#include "platform/ui/StatusBarNotification.h"

namespace platform::ui {

class Toast;
class ProgressHud;

// A notification the system shows over whatever is on screen: a banner at the top with its text.
struct NotificationBanner {
    uint64_t id = 0;
    std::string body;
};

// What the process shows besides alerts: toasts, progress overlays, the status-bar message and
// notification banners, with a history of every toast shown and status-bar message posted, for tests
// and front ends.
// Main thread only.
class Hud final {
public:
    static Hud& shared();

    std::vector<std::shared_ptr<Toast>> visibleToasts() const;
    // Texts of every toast shown, in order.
    const std::vector<std::string>& toastHistory() const { return m_toastHistory; }
    std::vector<std::shared_ptr<ProgressHud>> visibleProgressHuds() const;
    // Every overlay shown so far (alive or not), in order.
    size_t progressHudsShown() const { return m_progressShown; }
    std::optional<StatusBarMessage> statusBarMessage() const { return m_statusBar; }
    // Every status-bar message posted, in order, whether it has had its turn yet or not.
    const std::vector<StatusBarMessage>& statusBarHistory() const { return m_statusHistory; }
    // The banners showing, oldest first: each goes away by itself after its duration on the shared
    // clock, so several notifications at once stand one under another.
    const std::vector<NotificationBanner>& notificationBanners() const { return m_banners; }
    void showNotificationBanner(std::string body, double duration = kNotificationBannerDuration);
    static constexpr double kNotificationBannerDuration = 5.0;
    // The column the banners stand in, in screen coordinates: kBannerGap below the status bar, or below
    // the top of the safe area (a sensor housing's bottom) where that is lower, as when the status bar is
    // hidden, and kBannerMargin in from the sides of the safe area (a turned phone's housing).
    static Rect notificationBannerArea();
    static constexpr double kBannerGap = 6;
    static constexpr double kBannerMargin = 8;

    void encode(nlohmann::json& out) const;
    void reset();

    // Called by the overlays themselves.
    void toastShown(const std::shared_ptr<Toast>& t);
    void toastHidden(const Toast& t);
    void progressShown(const std::shared_ptr<ProgressHud>& h);
    void progressHidden(const ProgressHud& h);
    void statusBarPosted(const StatusBarMessage& m);
    void statusBarShown(const StatusBarMessage& m);
    void statusBarHidden();

private:
    Hud() = default;
    std::vector<std::weak_ptr<Toast>> m_toasts;
    std::vector<std::string> m_toastHistory;
    std::vector<std::weak_ptr<ProgressHud>> m_huds;
    size_t m_progressShown = 0;
    std::optional<StatusBarMessage> m_statusBar;
    std::vector<StatusBarMessage> m_statusHistory;
    std::vector<NotificationBanner> m_banners;
    std::vector<uint64_t> m_bannerTimers;
    uint64_t m_lastBannerId = 0;
};

} // namespace platform::ui
