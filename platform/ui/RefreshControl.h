#pragma once

#include <string>

#include "platform/ui/Control.h"

namespace platform::ui {

// Pull-to-refresh. A user's pull starts refreshing and fires value-changed; the owner ends it.
class RefreshControl : public Control {
public:
    RefreshControl() = default;

    bool isRefreshing() const { return m_refreshing; }
    void beginRefreshing() { m_refreshing = true; }
    void endRefreshing() { m_refreshing = false; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) {
        m_title = std::move(title);
        setNeedsDisplay();
    }

    // The user's pull: ignored while refreshing or disabled.
    void pull();
    // How far a finger drags the content down past its top before letting go starts a refresh.
    static constexpr double kPullThreshold = 60;

protected:
    void tapped(Point) override {}
    void encode(nlohmann::json& j) const override;

private:
    bool m_refreshing = false;
    std::string m_title;
};

} // namespace platform::ui
