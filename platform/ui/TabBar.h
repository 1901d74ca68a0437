#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Button;

// The row of tabs at the bottom of a tab bar controller; each tab is a button a front end can tap.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    void setItems(std::vector<TabBarItem> items, int selected);
    const std::vector<TabBarItem>& items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    const std::optional<Color>& barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> c) {
        m_barTint = std::move(c);
        setNeedsDisplay();
    }

    // A tap on tab i (the tab bar controller selects it).
    std::function<void(int)> onSelect;

    void layoutSubviews() override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::vector<TabBarItem> m_items;
    int m_selected = -1;
    std::optional<Color> m_barTint;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace platform::ui
