#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A row of bar button items; flexible spaces share what the other items leave.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;

    Toolbar();
    explicit Toolbar(Rect frame);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    const std::optional<Color>& barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> c) {
        m_barTint = std::move(c);
        setNeedsDisplay();
    }
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool t) {
        m_translucent = t;
        setNeedsDisplay();
    }

    void layoutSubviews() override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    // The views made for the items; other subviews belong to whoever added them and stay.
    std::vector<std::shared_ptr<View>> m_itemViews;
    std::optional<Color> m_barTint;
    bool m_translucent = true;
};

} // namespace platform::ui
