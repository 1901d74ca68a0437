#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A progress overlay over a view: a spinner, a custom image or text alone, with a label. It covers its
// host (blocking taps to it) until hidden; hiding after a delay runs on the shared clock.
class ProgressHud : public View {
public:
    enum class Mode { Indeterminate, Determinate, CustomView, Text };

    static std::shared_ptr<ProgressHud> show(View& host, bool animated = true);
    // Hides the topmost overlay of the host; false when it has none.
    static bool hideFor(View& host, bool animated = true);
    static std::shared_ptr<ProgressHud> hudFor(const View& host);

    Mode mode() const { return m_mode; }
    void setMode(Mode m) {
        m_mode = m;
        setNeedsDisplay();
    }
    const std::string& labelText() const { return m_label; }
    void setLabelText(std::string t) {
        m_label = std::move(t);
        setNeedsDisplay();
    }
    const std::string& detailsLabelText() const { return m_details; }
    void setDetailsLabelText(std::string t) {
        m_details = std::move(t);
        setNeedsDisplay();
    }
    // The image of custom-view mode.
    const std::optional<Image>& customImage() const { return m_image; }
    void setCustomImage(std::optional<Image> i) {
        m_image = std::move(i);
        setNeedsDisplay();
    }
    Size minSize() const { return m_minSize; }
    void setMinSize(Size s) {
        m_minSize = s;
        setNeedsDisplay();
    }
    bool isSquare() const { return m_square; }
    void setSquare(bool s) {
        m_square = s;
        setNeedsDisplay();
    }
    // Colour of the box behind spinner and label.
    const std::optional<Color>& boxColor() const { return m_boxColor; }
    void setBoxColor(std::optional<Color> c) {
        m_boxColor = std::move(c);
        setNeedsDisplay();
    }
    double progress() const { return m_progress; }
    void setProgress(double p) {
        m_progress = p;
        setNeedsDisplay();
    }

    bool isShowing() const { return superview() != nullptr; }
    void hide(bool animated = true);
    void hide(bool animated, double afterDelay);
    // Runs once the overlay is gone.
    std::function<void()> onHidden;

    ProgressHud() = default;

protected:
    void encode(nlohmann::json& j) const override;

private:
    Mode m_mode = Mode::Indeterminate;
    std::string m_label;
    std::string m_details;
    std::optional<Image> m_image;
    Size m_minSize;
    bool m_square = false;
    std::optional<Color> m_boxColor;
    double m_progress = 0;
    uint64_t m_hideTimer = 0;
};

} // namespace platform::ui
