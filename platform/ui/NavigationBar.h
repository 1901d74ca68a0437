#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Button;
class Label;

enum class BarStyle { Default, Black };

// The bar of a navigation controller: the top item's title and buttons, and a back button when there
// is an item below it. Its buttons are real views, so a tap on one reaches the item's action.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    NavigationBar();

    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    std::shared_ptr<NavigationItem> backItem() const {
        return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
    }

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
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle s) {
        m_barStyle = s;
        setNeedsDisplay();
    }
    const Font& titleFont() const { return m_titleFont; }
    void setTitleFont(Font f) {
        m_titleFont = std::move(f);
        setNeedsDisplay();
    }
    const std::optional<Color>& titleColor() const { return m_titleColor; }
    void setTitleColor(std::optional<Color> c) {
        m_titleColor = std::move(c);
        setNeedsDisplay();
    }
    const std::optional<Image>& backgroundImage() const { return m_background; }
    void setBackgroundImage(std::optional<Image> i) {
        m_background = std::move(i);
        setNeedsDisplay();
    }

    // How far above its frame the bar's background reaches: a bar at the top of the screen draws it up
    // under the status bar, so the strip there shows the bar and not what scrolls behind it. Its frame,
    // and so what it insets, stays below the status bar.
    double backgroundExtensionAbove() const { return m_extensionAbove; }
    void setBackgroundExtensionAbove(double points) {
        if (points == m_extensionAbove) return;
        m_extensionAbove = points;
        setNeedsDisplay();
    }

    // The back button's tap (the navigation controller pops).
    std::function<void()> onBack;

    // The back button drawn now, if any.
    std::shared_ptr<Button> backButton() const;

    void layoutSubviews() override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::optional<Color> m_barTint;
    bool m_translucent = true;
    BarStyle m_barStyle = BarStyle::Default;
    Font m_titleFont = Font::boldSystem(17);
    std::optional<Color> m_titleColor;
    std::optional<Image> m_background;
    double m_extensionAbove = 0;
    std::shared_ptr<Button> m_backButton;
    std::shared_ptr<Label> m_titleLabel;
    // The title view's own width, apart from the width the bar last fitted it to between its items: a
    // title view narrowed on a small screen takes its width back where there is room again.
    std::weak_ptr<View> m_fittedTitleView;
    double m_titleViewWidth = 0;
    double m_fittedTitleWidth = 0;
};

// Lays bar button items out in a row; shared by the navigation bar and the toolbar.
std::shared_ptr<View> viewForBarItem(const std::shared_ptr<BarButtonItem>& item,
                                     const std::optional<Color>& tint);

} // namespace platform::ui
