/*
 * Lays out a toolbar's bar button items in a row and rebuilds the item views on each layout.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/NavigationBar.h"

namespace platform::ui {

Toolbar::Toolbar() {
    setFrame({0, 0, 320, kHeight});
}
Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    setNeedsDisplay();
    m_items = std::move(items);
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    for (auto& s : m_itemViews)
        s->removeFromSuperview();
    m_itemViews.clear();
    const double w = frame().size.width, h = frame().size.height;
    std::vector<std::shared_ptr<View>> views(m_items.size());
    double used = 0;
    int flexible = 0;
    // First pass: fixed spaces and item views add to the used width, and flexible spaces are only
    // counted.
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
            used += item->width();
            continue;
        }
        views[i] = viewForBarItem(item, tintColor());
        used += views[i]->frame().width();
    }
    const double margin = 8;
    // Flexible spaces share what is left between the 8-point margins, never below 0, and when
    // present they replace the 8-point gap between items. With 320 points, a 60-point button, a
    // flexible space and another 60-point button, flex is 320 - 16 - 120 = 184, which places the
    // buttons at 8 and 252.
    double gap = flexible > 0 ? 0 : 8;
    double flex = flexible > 0 ? std::max(0.0, (w - 2 * margin - used) / flexible) : 0;
    double x = margin;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += flex;
            continue;
        }
        if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
            x += item->width();
            continue;
        }
        Rect f = views[i]->frame();
        // Each item view is centred vertically in the bar.
        views[i]->setFrame({x, (h - f.height()) / 2, f.width(), f.height()});
        addSubview(views[i]);
        m_itemViews.push_back(views[i]);
        x += f.width() + gap;
    }
}

void Toolbar::encode(nlohmann::json& j) const {
    View::encode(j);
    if (m_barTint) j["barTintColor"] = *m_barTint;
    nlohmann::json items = nlohmann::json::array();
    for (auto& i : m_items)
        items.push_back(i->toJson());
    j["items"] = std::move(items);
}

} // namespace platform::ui
