#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace platform::ui {

class View;

// What a controller shows in a navigation bar while it is on top: title or title view, left and right
// items, back button. Changes redraw the bar.
class NavigationItem final {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> t);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> v);
    const Items& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(Items items);
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
        return m_left.empty() ? nullptr : m_left.front();
    }
    const Items& rightBarButtonItems() const { return m_right; }
    // First item is the rightmost, as on the platform.
    void setRightBarButtonItems(Items items);
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return m_right.empty() ? nullptr : m_right.front();
    }
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool h);
    bool leftItemsSupplementBackButton() const { return m_supplement; }
    void setLeftItemsSupplementBackButton(bool s);

    // Told of every change (the bar showing this item sets it).
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::optional<std::string> m_title;
    std::shared_ptr<View> m_titleView;
    Items m_left, m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBack = false;
    bool m_supplement = false;
};

} // namespace platform::ui
