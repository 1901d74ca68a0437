/*
 * Keeps an ordered list of segments, each with an optional title, an optional image and an enabled
 * flag, plus a selected index that is either kNoSegment or a valid position. Insertions shift the
 * selection so it follows its segment. The programmatic setter clears the selection for
 * out-of-range indices, while taps go through userSelectSegment, which checks enabling and fires
 * value-changed. encode writes every segment and the selection into JSON.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    for (auto& t : titles)
        m_segments.push_back({std::move(t), std::nullopt, true});
}

void SegmentedControl::insertSegment(std::string title, int index) {
    // Out-of-range positions go to the nearest end: with 3 segments, -2 inserts first and 9
    // appends.
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment{std::move(title), std::nullopt, true});
    // A selection at or after the insert point moves with its segment: if segment 1 is selected
    // and a segment is inserted at 1, the selection becomes 2; kNoSegment (-1) is never shifted.
    if (m_selected >= index) ++m_selected;
}

void SegmentedControl::insertSegment(Image image, int index) {
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment{std::nullopt, std::move(image), true});
    if (m_selected >= index) ++m_selected;
}

void SegmentedControl::removeAllSegments() {
    m_segments.clear();
    m_selected = kNoSegment;
}

void SegmentedControl::setTitle(std::string title, int segment) {
    setNeedsDisplay();
    if (segment >= 0 && segment < numberOfSegments()) m_segments[segment].title = std::move(title);
}

std::optional<std::string> SegmentedControl::titleForSegment(int segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return std::nullopt;
    return m_segments[segment].title;
}

void SegmentedControl::setImage(std::optional<Image> image, int segment) {
    setNeedsDisplay();
    if (segment >= 0 && segment < numberOfSegments()) m_segments[segment].image = std::move(image);
}

std::optional<Image> SegmentedControl::imageForSegment(int segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return std::nullopt;
    return m_segments[segment].image;
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment) {
    setNeedsDisplay();
    if (segment >= 0 && segment < numberOfSegments()) m_segments[segment].enabled = enabled;
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
    return segment >= 0 && segment < numberOfSegments() && m_segments[segment].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    setNeedsDisplay();
    // Any index outside 0 to count minus one clears the selection instead of being kept.
    m_selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
}

bool SegmentedControl::userSelectSegment(int index) {
    if (!isEnabled() || !isEnabledForSegment(index)) return false;
    bool changed = index != m_selected;
    // A momentary control never keeps a selection, so every accepted tap fires value-changed.
    m_selected = m_momentary ? kNoSegment : index;
    if (changed || m_momentary) sendActions(ControlEvent::ValueChanged);
    return true;
}

void SegmentedControl::tapped(Point p) {
    double w = bounds().size.width;
    if (w <= 0 || m_segments.empty()) return;
    // Segments are equal-width: with width 300 and 3 segments, x 150 gives floor(150 / 100) = 1;
    // the clamp catches taps at or past the edges.
    int index = static_cast<int>(std::floor(p.x / (w / numberOfSegments())));
    userSelectSegment(std::clamp(index, 0, numberOfSegments() - 1));
}

void SegmentedControl::encode(nlohmann::json& j) const {
    Control::encode(j);
    nlohmann::json segs = nlohmann::json::array();
    for (auto& s : m_segments) {
        nlohmann::json e = {{"enabled", s.enabled}};
        // A missing title is written as JSON null, whereas a missing image leaves its key out.
        e["title"] = s.title ? nlohmann::json(*s.title) : nlohmann::json(nullptr);
        if (s.image) e["image"] = *s.image;
        segs.push_back(std::move(e));
    }
    j["segments"] = std::move(segs);
    j["selectedSegmentIndex"] = m_selected;
    j["font"] = m_font;
    if (m_selectedTint) j["selectedSegmentTintColor"] = *m_selectedTint;
}

} // namespace platform::ui
