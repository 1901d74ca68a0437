/*
 * Declares the toast view and where it sits on its host. Toast::show is the way to put one on
 * screen, because the constructor alone neither sizes it, adds it to a host nor schedules its
 * removal.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

// encode turns these into names by their order, so the values must stay in the order top, center,
// bottom.
enum class ToastPosition { Top, Center, Bottom };

// A short message over a view that goes away by itself after its duration (on the shared clock).
class Toast : public View {
public:
    static constexpr double kDefaultDuration = 3.0;

    static std::shared_ptr<Toast> show(View& host, std::string text, double duration = kDefaultDuration,
                                       ToastPosition position = ToastPosition::Bottom,
                                       Font font = Font::system(16));

    const std::string& text() const { return m_text; }
    double duration() const { return m_duration; }
    ToastPosition position() const { return m_position; }
    const Font& font() const { return m_font; }
    uint64_t hostId() const { return m_hostId; }
    bool isShowing() const { return superview() != nullptr; }
    void hide();

    // Public because show creates it with std::make_shared.
    Toast(std::string text, double duration, ToastPosition position, Font font);

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::string m_text;
    double m_duration;
    ToastPosition m_position;
    Font m_font;
    uint64_t m_hostId = 0;
    uint64_t m_timer = 0;
};

} // namespace platform::ui
