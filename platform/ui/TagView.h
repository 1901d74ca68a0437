#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Tags as rounded buttons in rows that wrap at the view's width. A tap on a tag, a tag the user adds and
// a tag the user removes are told through the call-backs; setting the tags tells nothing.
class TagView : public View {
public:
    TagView();
    explicit TagView(Rect frame);

    std::string typeName() const override { return "TagView"; }

    const std::vector<std::string>& tags() const { return m_tags; }
    void setTags(std::vector<std::string> tags);
    void addTag(std::string tag);
    void removeTag(const std::string& tag);
    // The buttons, one per tag, in order.
    const std::vector<std::shared_ptr<Button>>& tagButtons() const { return m_buttons; }

    Font tagFont = Font::system(14);
    Color tagTextColor = Color::darkGray();
    Color tagBackgroundColor = Color::white(0.93);
    double tagHeight = 28;
    double tagSpacing = 8;
    double tagPadding = 12;

    std::function<void(const std::string&)> onTagTapped;
    std::function<void(const std::string&)> onTagAdded;
    std::function<void(const std::string&)> onTagRemoved;

    // User actions.
    bool userTapTag(size_t index);
    void userAddTag(std::string tag);
    bool userRemoveTag(size_t index);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

private:
    void rebuild();
    // Frames of the tags laid out at that width.
    std::vector<Rect> frames(double width) const;

    std::vector<std::string> m_tags;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace platform::ui
