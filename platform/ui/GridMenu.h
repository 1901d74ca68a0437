#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class Button;

// A menu of titled items laid out as a grid over a dimmed backdrop that covers its host view. A tap on
// an item dismisses the menu with that item's index; a tap on the backdrop dismisses it without one.
// The menu removes itself from the host when dismissed; dismissal is told once.
class GridMenu final : public View {
public:
    using WillDismiss = std::function<void(GridMenu& menu, std::optional<int> selectedIndex)>;

    explicit GridMenu(std::vector<std::string> titles);

    const std::vector<std::string>& titles() const { return m_titles; }
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size) { m_itemSize = size; }
    // 0 (clear) to 1 (opaque): how much the backdrop hides what lies behind it.
    double blurLevel() const { return m_blurLevel; }
    void setBlurLevel(double level);

    // Told before the menu leaves its host.
    WillDismiss willDismiss;

    // Covers the host with the backdrop and centres the grid at `centre` (host coordinates), kept on
    // the host's bounds.
    void showInView(View& host, Point centre);
    bool isShowing() const { return m_showing; }
    // Removes the menu, telling willDismiss the index (nothing: dismissed without a choice).
    void dismiss(std::optional<int> selectedIndex);
    // The user's tap on item `index`; false when out of range or not showing.
    bool selectItem(int index);

    // The panel holding the items, and the item buttons in title order.
    const std::shared_ptr<View>& panel() const { return m_panel; }
    const std::vector<std::shared_ptr<Button>>& itemButtons() const { return m_buttons; }
    // Columns of the grid for a host of that width: about square, never wider than the host.
    int columnsForWidth(double hostWidth) const;

    bool performTap(Point p) override;
    std::string typeName() const override { return "GridMenu"; }

    static constexpr double kItemSpacing = 1;

private:
    std::vector<std::string> m_titles;
    Size m_itemSize{200, 44};
    double m_blurLevel = 0.7;
    bool m_showing = false;
    Point m_centre;
    std::shared_ptr<View> m_panel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace platform::ui
