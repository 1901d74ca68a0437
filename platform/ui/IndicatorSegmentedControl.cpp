/*
 * Builds a segmented control with two image lists, normal and selected, and reports for each
 * segment which of them shows. Taps reach the base selection only while touches are enabled.
 */
#include "platform/ui/IndicatorSegmentedControl.h"

namespace platform::ui {

IndicatorSegmentedControl::IndicatorSegmentedControl(std::vector<Image> images,
                                                     std::vector<Image> selectedImages)
    : m_selectedImages(std::move(selectedImages)) {
    // Segments are inserted from images before the list is moved into m_images, because the loop
    // still reads it.
    for (size_t i = 0; i < images.size(); ++i)
        insertSegment(images[i], static_cast<int>(i));
    m_images = std::move(images);
    setBackgroundColor(Color::clear());
}

void IndicatorSegmentedControl::setSectionImages(std::vector<Image> images) {
    // Only segments that exist are updated: five images for three segments set three, though all
    // five are kept.
    for (size_t i = 0; i < images.size() && static_cast<int>(i) < numberOfSegments(); ++i)
        setImage(images[i], static_cast<int>(i));
    m_images = std::move(images);
    setNeedsDisplay();
}

std::optional<Image> IndicatorSegmentedControl::shownImage(int index) const {
    if (index < 0 || index >= numberOfSegments()) return std::nullopt;
    const auto i = static_cast<size_t>(index);
    // The selected list is used only when it is long enough; otherwise the normal image shows, or
    // nullopt when that list is short too.
    if (index == selectedSegmentIndex() && i < m_selectedImages.size()) return m_selectedImages[i];
    return i < m_images.size() ? std::optional<Image>(m_images[i]) : std::nullopt;
}

bool IndicatorSegmentedControl::userTapSegment(int index) {
    if (!isUserInteractionEnabled()) return false;
    return userSelectSegment(index);
}

void IndicatorSegmentedControl::encode(nlohmann::json& j) const {
    SegmentedControl::encode(j);
    nlohmann::json shown = nlohmann::json::array();
    for (int i = 0; i < numberOfSegments(); ++i) {
        auto image = shownImage(i);
        shown.push_back(image ? nlohmann::json(*image) : nlohmann::json(nullptr));
    }
    j["shownImages"] = std::move(shown);
    j["indicatorColor"] = m_indicatorColor;
    j["indicatorHeight"] = m_indicatorHeight;
}

} // namespace platform::ui
