#pragma once

#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/IndexPath.h"

namespace platform::ui {

// A round or square box with a check mark; a tap flips it and fires value-changed.
class CheckBox : public Control {
public:
    enum class BoxType { Circle, Square };

    CheckBox() = default;
    explicit CheckBox(Rect frame) : Control(frame) {}

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    BoxType boxType() const { return m_box; }
    void setBoxType(BoxType b) {
        m_box = b;
        setNeedsDisplay();
    }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w) {
        m_lineWidth = w;
        setNeedsDisplay();
    }
    // Stroke of the box when on / when off, the mark, and the fill when on.
    const Color& onTintColor() const { return m_onTint; }
    void setOnTintColor(Color c) { m_onTint = std::move(c); }
    const Color& offTintColor() const { return m_offTint; }
    void setOffTintColor(Color c) {
        m_offTint = std::move(c);
        setNeedsDisplay();
    }
    const Color& onCheckColor() const { return m_check; }
    void setOnCheckColor(Color c) { m_check = std::move(c); }
    const Color& onFillColor() const { return m_fill; }
    void setOnFillColor(Color c) { m_fill = std::move(c); }

    // The row a box in a table cell stands for.
    const std::optional<IndexPath>& indexPath() const { return m_indexPath; }
    void setIndexPath(std::optional<IndexPath> ip) {
        m_indexPath = ip;
        setNeedsDisplay();
    }

protected:
    void tapped(Point) override;
    void encode(nlohmann::json& j) const override;

private:
    bool m_on = false;
    BoxType m_box = BoxType::Circle;
    double m_lineWidth = 2;
    Color m_onTint = Color::system(SystemColor::SystemBlue);
    Color m_offTint = Color::lightGray();
    Color m_check = Color::system(SystemColor::SystemBlue);
    Color m_fill = Color::clear();
    std::optional<IndexPath> m_indexPath;
};

} // namespace platform::ui
