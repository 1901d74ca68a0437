#include "platform/ui/BarButtonItem.h"

#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonStyle style,
                                                        std::string actionName, Action action) {
    auto i = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    i->m_title = std::move(title);
    i->m_style = style;
    i->setAction(std::move(actionName), std::move(action));
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(Image image, BarButtonStyle style,
                                                        std::string actionName, Action action) {
    auto i = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    i->m_image = std::move(image);
    i->m_style = style;
    i->setAction(std::move(actionName), std::move(action));
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::system(BarButtonSystemItem item, std::string actionName,
                                                     Action action) {
    auto i = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    i->m_system = item;
    if (item == BarButtonSystemItem::Done) i->m_style = BarButtonStyle::Done;
    i->setAction(std::move(actionName), std::move(action));
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto i = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    i->m_customView = std::move(view);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return system(BarButtonSystemItem::FlexibleSpace, {}, {});
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto i = system(BarButtonSystemItem::FixedSpace, {}, {});
    i->m_width = width;
    return i;
}

void BarButtonItem::setTitle(std::optional<std::string> t) {
    if (t == m_title) return;
    m_title = std::move(t);
    redrawView();
}

void BarButtonItem::setImage(std::optional<Image> i) {
    if (i == m_image) return;
    m_image = std::move(i);
    redrawView();
}

void BarButtonItem::setEnabled(bool e) {
    if (e == m_enabled) return;
    m_enabled = e;
    redrawView();
}

void BarButtonItem::setTintColor(std::optional<Color> c) {
    if (c == m_tint) return;
    m_tint = std::move(c);
    redrawView();
}

void BarButtonItem::redrawView() const {
    auto v = view();
    if (!v || v == m_customView) return;
    if (auto bar = v->superviewShared()) bar->setNeedsLayout();
}

bool BarButtonItem::press() {
    if (!m_enabled || !m_action) return false;
    auto keep = shared_from_this();
    auto action = m_action;
    action(*this);
    return true;
}

const char* systemItemName(BarButtonSystemItem item) {
    static const char* names[] = {
        "none",    "done",  "cancel", "edit",     "save",      "add",        "flexibleSpace", "fixedSpace",
        "compose", "reply", "action", "organize", "bookmarks", "search",     "refresh",       "stop",
        "camera",  "trash", "play",   "pause",    "rewind",    "fastForward"};
    return names[static_cast<int>(item)];
}

nlohmann::json BarButtonItem::toJson() const {
    nlohmann::json j = {{"enabled", m_enabled}, {"action", m_actionName}};
    if (m_title) j["title"] = *m_title;
    if (m_image) j["image"] = *m_image;
    if (m_system != BarButtonSystemItem::None) j["systemItem"] = systemItemName(m_system);
    if (m_style == BarButtonStyle::Done) j["style"] = "done";
    if (m_tint) j["tintColor"] = *m_tint;
    if (m_tag) j["tag"] = m_tag;
    if (auto v = view()) j["viewId"] = v->viewId();
    return j;
}

} // namespace platform::ui
