/*
 * Shows a list of strings as buttons in rows that wrap at the view's width. Every change to the
 * list goes through rebuild, which drops all buttons, makes one per tag from the current style
 * fields, and lays them out at once. The user* methods are the user-action entry points that also
 * fire the call-backs. frames computes the flow layout used by both layoutSubviews and
 * sizeThatFits.
 */
#include "platform/ui/TagView.h"

#include <algorithm>

namespace platform::ui {

TagView::TagView() : TagView(Rect{}) {}

TagView::TagView(Rect frame) : View(frame) {
    // Rows beyond the view's height are clipped.
    setClipsToBounds(true);
}

void TagView::setTags(std::vector<std::string> tags) {
    m_tags = std::move(tags);
    rebuild();
}

void TagView::addTag(std::string tag) {
    m_tags.push_back(std::move(tag));
    rebuild();
}

void TagView::removeTag(const std::string& tag) {
    // Removes only the first equal tag; an absent tag leaves everything unchanged.
    auto it = std::find(m_tags.begin(), m_tags.end(), tag);
    if (it == m_tags.end()) return;
    m_tags.erase(it);
    rebuild();
}

bool TagView::userTapTag(size_t index) {
    if (index >= m_tags.size()) return false;
    const std::string tag = m_tags[index];
    if (onTagTapped) onTagTapped(tag);
    return true;
}

void TagView::userAddTag(std::string tag) {
    // Empty text is refused; duplicates are accepted.
    if (tag.empty()) return;
    addTag(tag);
    if (onTagAdded) onTagAdded(tag);
}

bool TagView::userRemoveTag(size_t index) {
    if (index >= m_tags.size()) return false;
    // The text is copied before the erase so the call-back still receives it.
    const std::string tag = m_tags[index];
    m_tags.erase(m_tags.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild();
    if (onTagRemoved) onTagRemoved(tag);
    return true;
}

void TagView::rebuild() {
    // The style fields are read only here, so a changed font or colour shows on the next rebuild.
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    for (size_t i = 0; i < m_tags.size(); ++i) {
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setTitle(m_tags[i]);
        button->setTitleFont(tagFont);
        button->setTitleColor(tagTextColor);
        button->setBackgroundColor(tagBackgroundColor);
        button->setCornerRadius(tagHeight / 2);
        button->setAccessibilityIdentifier("tag");
        // The weak pointer lets a button outlive the view without acting on it. The captured index
        // stays right because every list change rebuilds all buttons.
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction(ControlEvent::TouchUpInside, "tagTapped", [weak, i](Control&) {
            if (auto self = std::static_pointer_cast<TagView>(weak.lock())) self->userTapTag(i);
        });
        addSubview(button);
        m_buttons.push_back(std::move(button));
    }
    setNeedsLayout();
    layoutIfNeeded();
}

std::vector<Rect> TagView::frames(double width) const {
    std::vector<Rect> out;
    double x = 0, y = 0;
    for (const auto& tag : m_tags) {
        // Text width plus padding on both sides, capped at the row width. Example: 40-pt text with
        // 12 padding gives 64.
        const double w = std::min(width, TextMeasurer::width(tag, tagFont) + 2 * tagPadding);
        // Wraps only when the row already holds a tag, so an oversized tag still sits at x=0.
        // Example: at width 100, a second 64-pt tag at x=72 would end at 136, so it moves to y=36.
        if (x > 0 && x + w > width) {
            x = 0;
            y += tagHeight + tagSpacing;
        }
        out.push_back({x, y, w, tagHeight});
        x += w + tagSpacing;
    }
    return out;
}

void TagView::layoutSubviews() {
    const auto placed = frames(bounds().size.width);
    for (size_t i = 0; i < m_buttons.size() && i < placed.size(); ++i)
        m_buttons[i]->setFrame(placed[i]);
}

Size TagView::sizeThatFits(Size size) const {
    const auto placed = frames(size.width);
    // Keeps the given width; the height is the last tag's bottom, or 0 with no tags.
    return {size.width, placed.empty() ? 0 : placed.back().maxY()};
}

} // namespace platform::ui
