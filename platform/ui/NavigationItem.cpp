#include "platform/ui/NavigationItem.h"

#include "platform/ui/View.h"

namespace platform::ui {

void NavigationItem::setTitle(std::optional<std::string> t) {
    m_title = std::move(t);
    changed();
}
void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    m_titleView = std::move(v);
    changed();
}
void NavigationItem::setLeftBarButtonItems(Items items) {
    m_left = std::move(items);
    changed();
}
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    setLeftBarButtonItems(item ? Items{std::move(item)} : Items{});
}
void NavigationItem::setRightBarButtonItems(Items items) {
    m_right = std::move(items);
    changed();
}
void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    setRightBarButtonItems(item ? Items{std::move(item)} : Items{});
}
void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    m_back = std::move(item);
    changed();
}
void NavigationItem::setHidesBackButton(bool h) {
    m_hidesBack = h;
    changed();
}
void NavigationItem::setLeftItemsSupplementBackButton(bool s) {
    m_supplement = s;
    changed();
}

} // namespace platform::ui
