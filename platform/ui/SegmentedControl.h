/*
 * Declares a control of equal-width segments, each showing a title or an image and having its own
 * enabled flag. The control also tracks a selection, a momentary mode, a font and an optional
 * selected tint, and its appearance setters mark it for redraw.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace platform::ui {

// Equal-width segments with a title or an image each; a tap selects the segment under it and fires
// value-changed when the selection changed (always, when momentary).
class SegmentedControl : public Control {
public:
    // The selection value meaning no segment is selected, and the value a momentary control always
    // holds.
    static constexpr int kNoSegment = -1;

    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles);

    // Segment positions run from 0 to this count minus one; for other indices the getters return
    // empty or false and the setters change nothing.
    int numberOfSegments() const { return static_cast<int>(m_segments.size()); }
    void insertSegment(std::string title, int index);
    void insertSegment(Image image, int index);
    void removeAllSegments();
    void setTitle(std::string title, int segment);
    std::optional<std::string> titleForSegment(int segment) const;
    void setImage(std::optional<Image> image, int segment);
    std::optional<Image> imageForSegment(int segment) const;
    void setEnabledForSegment(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;

    int selectedSegmentIndex() const { return m_selected; }
    // Programmatic: fires nothing.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool m) {
        m_momentary = m;
        setNeedsDisplay();
    }
    const Font& font() const { return m_font; }
    void setFont(Font f) {
        m_font = std::move(f);
        setNeedsDisplay();
    }
    const std::optional<Color>& selectedSegmentTintColor() const { return m_selectedTint; }
    void setSelectedSegmentTintColor(std::optional<Color> c) {
        m_selectedTint = std::move(c);
        setNeedsDisplay();
    }

    // The user's tap on a segment.
    bool userSelectSegment(int index);

protected:
    void tapped(Point p) override;
    void encode(nlohmann::json& j) const override;

private:
    // Insertion fills exactly one of title or image, but setTitle and setImage can later give a
    // segment both or neither.
    struct Segment {
        std::optional<std::string> title;
        std::optional<Image> image;
        bool enabled = true;
    };
    std::vector<Segment> m_segments;
    // Either kNoSegment or an index below numberOfSegments; removeAllSegments resets it.
    int m_selected = kNoSegment;
    bool m_momentary = false;
    Font m_font = Font::system(13);
    std::optional<Color> m_selectedTint;
};

} // namespace platform::ui
