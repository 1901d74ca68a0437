/*
 * Shows a list of titles as a grid of buttons on a panel, inside a backdrop that fills the host,
 * and reports which item was chosen. showInView sizes the backdrop to the host, works out columns,
 * rows and a clamped panel position, then rebuilds the panel with one Button per title. Each
 * button is wired by index to selectItem. Item taps and backdrop taps both end in dismiss. The
 * m_showing flag guards dismiss, so willDismiss runs at most once per showing, before the menu
 * leaves its host.
 */
#include "platform/ui/GridMenu.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

namespace platform::ui {

namespace {

constexpr double kTitleFontSize = 16;
constexpr double kPanelCornerRadius = 8;

} // namespace

GridMenu::GridMenu(std::vector<std::string> titles) : m_titles(std::move(titles)) {
    // Applies the default level so the backdrop colour matches m_blurLevel from construction on.
    setBlurLevel(m_blurLevel);
}

void GridMenu::setBlurLevel(double level) {
    // Out-of-range levels are pinned, for example 1.4 becomes 1. The level then serves as the
    // alpha of the backdrop colour.
    m_blurLevel = std::clamp(level, 0.0, 1.0);
    setBackgroundColor(Color::white(0, m_blurLevel));
}

int GridMenu::columnsForWidth(double hostWidth) const {
    const int count = static_cast<int>(m_titles.size());
    // An empty list still answers 1, so the row division in showInView never divides by zero.
    if (count == 0) return 1;
    // Starts near square: 10 titles give ceil(sqrt(10)) = ceil(3.16) = 4 columns.
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    if (m_itemSize.width > 0) {
        // n items take n*w + (n-1)*s, so n fits while n ≤ (host+s)/(w+s). With a 402-wide host,
        // 200-wide items and spacing 1, floor(403/201) = 2, so the 4 columns above drop to 2.
        const int fitting =
            static_cast<int>(std::floor((hostWidth + kItemSpacing) / (m_itemSize.width + kItemSpacing)));
        // At least one column remains even when a single item is wider than the host.
        columns = std::min(columns, std::max(1, fitting));
    }
    return std::max(1, columns);
}

void GridMenu::showInView(View& host, Point centre) {
    m_centre = centre;
    setFrame(host.bounds());
    // Showing again replaces the previous panel and buttons instead of stacking a second grid.
    if (m_panel) m_panel->removeFromSuperview();
    m_buttons.clear();

    const int count = static_cast<int>(m_titles.size());
    const int columns = columnsForWidth(host.bounds().width());
    // Ceiling division: 10 titles in 4 columns need 3 rows.
    const int rows = (count + columns - 1) / columns;
    // Spacing lies only between items: 4 columns of 200 give 4*200 + 3*1 = 803.
    const double width = columns * m_itemSize.width + (columns - 1) * kItemSpacing;
    const double height = std::max(0, rows) * m_itemSize.height + std::max(0, rows - 1) * kItemSpacing;
    const Rect area = host.bounds();
    double x = centre.x - width / 2;
    double y = centre.y - height / 2;
    // Keeps the panel inside the host. When the panel is wider than the host, max() makes the
    // upper bound equal area.x(). This pins the left edge and keeps std::clamp's low bound no
    // greater than its high bound.
    x = std::clamp(x, area.x(), std::max(area.x(), area.x() + area.width() - width));
    y = std::clamp(y, area.y(), std::max(area.y(), area.y() + area.height() - height));

    m_panel = std::make_shared<View>(Rect{x, y, width, height});
    m_panel->setBackgroundColor(Color::white(0.2, 0.9));
    m_panel->setCornerRadius(kPanelCornerRadius);
    m_panel->setClipsToBounds(true);
    m_panel->setAccessibilityIdentifier("gridMenuPanel");
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, column = i % columns;
        auto button = std::make_shared<Button>(Rect{column * (m_itemSize.width + kItemSpacing),
                                                    row * (m_itemSize.height + kItemSpacing),
                                                    m_itemSize.width, m_itemSize.height});
        button->setTitle(m_titles[i]);
        button->setTitleColor(Color::white(1));
        button->setTitleFont(Font::system(kTitleFontSize));
        button->setBackgroundColor(Color::white(0.3, 1));
        button->setTag(i);
        button->setAccessibilityIdentifier("gridMenuItem" + std::to_string(i));
        // The button holds its action while the menu holds the button, so a weak reference avoids
        // a cycle that would keep the menu alive.
        std::weak_ptr<View> weakSelf = weak_from_this();
        button->addAction(ControlEvent::TouchUpInside, "gridMenuItemTapped:", [weakSelf, i](Control&) {
            if (auto self = std::static_pointer_cast<GridMenu>(weakSelf.lock())) self->selectItem(i);
        });
        m_panel->addSubview(button);
        m_buttons.push_back(std::move(button));
    }
    addSubview(m_panel);
    // Skips adding when the host already holds the menu, so showing again on the same host does
    // not add it twice.
    if (superview() != &host) host.addSubview(shared_from_this());
    m_showing = true;
}

void GridMenu::dismiss(std::optional<int> selectedIndex) {
    // Makes dismiss idempotent: a second call, such as a tap after a choice, tells willDismiss
    // nothing.
    if (!m_showing) return;
    m_showing = false;
    // The host may hold the last reference. This one keeps the menu alive through willDismiss and
    // removeFromSuperview.
    auto keep = shared_from_this();
    if (willDismiss) willDismiss(*this, selectedIndex);
    removeFromSuperview();
}

bool GridMenu::selectItem(int index) {
    if (!m_showing || index < 0 || index >= static_cast<int>(m_titles.size())) return false;
    dismiss(index);
    return true;
}

bool GridMenu::performTap(Point p) {
    // Taps on the items reach their buttons; what reaches the menu itself is the backdrop's.
    if (m_panel && m_panel->frame().contains(p)) return true;
    dismiss(std::nullopt);
    return true;
}

} // namespace platform::ui
