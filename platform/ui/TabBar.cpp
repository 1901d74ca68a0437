/*
 * Rebuilds a row of equal-width buttons on each layout, one per item, with the selected item's
 * button marked selected. A button tap reports its position through onSelect. Encoding adds the
 * selected index, the bar tint and one badge entry per item.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Button.h"

namespace platform::ui {

void TabBar::setItems(std::vector<TabBarItem> items, int selected) {
    setNeedsDisplay();
    m_items = std::move(items);
    m_selected = selected;
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    // Buttons are only ever added, never discarded. Each one keeps the index it was created at,
    // which is its position in the row.
    while (m_buttons.size() < m_items.size()) {
        auto b = std::make_shared<Button>(ButtonType::System);
        int index = static_cast<int>(m_buttons.size());
        std::weak_ptr<View> weakSelf = weak_from_this();
        b->addAction(ControlEvent::TouchUpInside, "selectTab", [weakSelf, index](Control&) {
            auto self = std::static_pointer_cast<TabBar>(weakSelf.lock());
            if (self && self->onSelect) self->onSelect(index);
        });
        m_buttons.push_back(b);
    }
    // Iterates over a copy because removeFromSuperview changes subviews(). Every subview is
    // removed, not only the buttons.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews()))
        s->removeFromSuperview();
    // Also avoids dividing by zero on the next line.
    if (m_items.empty()) return;
    // A bar 375 wide with 5 items gives buttons 75 wide, so tab 2 sits at x 150.
    double w = frame().size.width / m_items.size();
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& b = m_buttons[i];
        const auto& item = m_items[i];
        // A selection of -1 or outside the items leaves every tab unselected.
        bool selected = static_cast<int>(i) == m_selected;
        b->setTitle(item.title);
        b->setImage(selected && item.selectedImage ? item.selectedImage : item.image);
        // The selected tab in the bar's tint, the others grey, as the platform draws a tab bar.
        b->setTitleColor(Color::system(SystemColor::SystemGray), ControlState::Normal);
        b->setTitleColor(tintColor().value_or(Color::system(SystemColor::SystemBlue)),
                         ControlState::Selected);
        b->setSelected(selected);
        b->setTag(item.tag);
        b->setFrame({w * i, 0, w, kHeight});
        addSubview(b);
    }
}

void TabBar::encode(nlohmann::json& j) const {
    View::encode(j);
    j["selectedIndex"] = m_selected;
    if (m_barTint) j["barTintColor"] = *m_barTint;
    nlohmann::json badges = nlohmann::json::array();
    for (auto& i : m_items)
        badges.push_back(i.badgeValue ? nlohmann::json(*i.badgeValue) : nlohmann::json(nullptr));
    j["badges"] = std::move(badges);
}

} // namespace platform::ui
