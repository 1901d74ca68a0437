#pragma once

#include <optional>
#include <vector>

#include "platform/ui/SegmentedControl.h"

namespace platform::ui {

// Image segments on a clear background: the selected segment shows its own selected image in a faint box
// with a coloured bar along its bottom edge. Taking no touches (setUserInteractionEnabled(false)) leaves
// it shown but inert.
class IndicatorSegmentedControl : public SegmentedControl {
public:
    IndicatorSegmentedControl(std::vector<Image> images, std::vector<Image> selectedImages);

    // Replaces the normal images, keeping the selection.
    void setSectionImages(std::vector<Image> images);
    const std::vector<Image>& sectionImages() const { return m_images; }
    const std::vector<Image>& sectionSelectedImages() const { return m_selectedImages; }
    // What segment `index` shows now: its selected image when selected.
    std::optional<Image> shownImage(int index) const;

    const Color& selectionIndicatorColor() const { return m_indicatorColor; }
    void setSelectionIndicatorColor(Color c) {
        m_indicatorColor = c;
        setNeedsDisplay();
    }
    double selectionIndicatorHeight() const { return m_indicatorHeight; }
    void setSelectionIndicatorHeight(double h) {
        m_indicatorHeight = h;
        setNeedsDisplay();
    }

    // The user's tap on a segment; refused while the control takes no touches.
    bool userTapSegment(int index);

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::vector<Image> m_images;
    std::vector<Image> m_selectedImages;
    Color m_indicatorColor = Color::rgb255(0, 178, 238);
    double m_indicatorHeight = 4;
};

} // namespace platform::ui
