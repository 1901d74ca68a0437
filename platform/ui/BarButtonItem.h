#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class View;

enum class BarButtonSystemItem {
    None,
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward
};
enum class BarButtonStyle { Plain, Done };

// An item of a navigation bar or toolbar: a title, an image, a system item or a custom view. Its action
// is a named callback, run by press() (the user's tap on the button the bar draws for it).
class BarButtonItem final : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonStyle style,
                                                    std::string actionName, Action action);
    static std::shared_ptr<BarButtonItem> withImage(Image image, BarButtonStyle style, std::string actionName,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> system(BarButtonSystemItem item, std::string actionName,
                                                 Action action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> t);
    const std::optional<Image>& image() const { return m_image; }
    void setImage(std::optional<Image> i);
    BarButtonStyle style() const { return m_style; }
    void setStyle(BarButtonStyle s) { m_style = s; }
    BarButtonSystemItem systemItem() const { return m_system; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> v) { m_customView = std::move(v); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    const std::optional<Color>& tintColor() const { return m_tint; }
    void setTintColor(std::optional<Color> c);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    double width() const { return m_width; }
    void setWidth(double w) { m_width = w; }
    const std::string& actionName() const { return m_actionName; }
    void setAction(std::string name, Action action) {
        m_actionName = std::move(name);
        m_action = std::move(action);
    }
    bool isSpace() const {
        return m_system == BarButtonSystemItem::FlexibleSpace || m_system == BarButtonSystemItem::FixedSpace;
    }

    // The user's tap: runs the action when enabled.
    bool press();

    // The button view a bar draws for this item (the custom view when there is one); set by the bar.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    void setView(std::weak_ptr<View> v) { m_view = std::move(v); }

    nlohmann::json toJson() const;

private:
    BarButtonItem() = default;
    // A bar makes the button it draws for an item when it lays out: a change to what that button shows
    // asks the bar holding it to lay out again. A custom view is the screen's own and is left as it is.
    void redrawView() const;

    std::optional<std::string> m_title;
    std::optional<Image> m_image;
    BarButtonStyle m_style = BarButtonStyle::Plain;
    BarButtonSystemItem m_system = BarButtonSystemItem::None;
    std::shared_ptr<View> m_customView;
    bool m_enabled = true;
    std::optional<Color> m_tint;
    int m_tag = 0;
    double m_width = 0;
    std::string m_actionName;
    Action m_action;
    std::weak_ptr<View> m_view;
};

const char* systemItemName(BarButtonSystemItem item);

} // namespace platform::ui
