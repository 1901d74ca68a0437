/*
 * Shows a column of rows for each component from a data source, keeps one selected row per
 * component, and lays every row out relative to that selection around a fixed band in the middle.
 * selectRow clamps and stores a row, then calls rebuild. rebuild asks the delegate for row views,
 * or makes labels from titles, and ends with layoutSubviews, which places, hides and fades them.
 * Taps and the pan gesture lead to userSelectRow, the only path that tells the delegate. The data
 * source and delegate are held weakly and asked again on each call.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

namespace {
constexpr double kBandInset = 8;
} // namespace

// The default height fits the selected row plus kNeighbours rows on each side: 36 × 5 = 180.
PickerView::PickerView() : PickerView(Rect{0, 0, 270, kRowHeight * (2 * kNeighbours + 1)}) {}

PickerView::PickerView(Rect frame) : View(frame) {
    // Far rows are framed past the bounds; clipping keeps anything outside the picker from
    // drawing.
    setClipsToBounds(true);
    m_band = std::make_shared<View>();
    m_band->setBackgroundColor(Color::white(0.5, 0.12));
    m_band->setCornerRadius(8);
    // The band only marks the middle row, so it takes no touches.
    m_band->setUserInteractionEnabled(false);
    m_band->setAccessibilityIdentifier("pickerSelectionBand");
    addSubview(m_band);
    // A drag turns the wheel under it by the rows it covered.
    addGestureRecognizer(GestureRecognizer::pan("pickerDragged:", [this](GestureRecognizer& g) {
        // Only the finished drag counts, so one drag moves the wheel once, by its whole
        // translation.
        if (g.state() != GestureState::Ended) return;
        const Point at = g.locationInView(this);
        // The component is the one under the finger where the drag ended, not where it began.
        dragged(g.translationInView(this).y, componentAt(at.x));
    }));
}

int PickerView::numberOfComponents() const {
    auto ds = m_dataSource.lock();
    // The data source takes a non-const picker, hence the cast; an unset or expired data source
    // gives 0, and a negative count reads 0.
    return ds ? std::max(0, ds->numberOfComponentsInPickerView(const_cast<PickerView&>(*this))) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const {
    auto ds = m_dataSource.lock();
    // An out-of-range component yields 0 rows without reaching the data source.
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0, ds->numberOfRowsInComponent(const_cast<PickerView&>(*this), component));
}

int PickerView::selectedRowInComponent(int component) const {
    // A component that has rows but no stored entry yet reads row 0; stored values are brought
    // into range only by selectRow and reloadAllComponents.
    if (component < 0 || component >= static_cast<int>(m_selected.size())) {
        return numberOfRowsInComponent(component) > 0 ? 0 : -1;
    }
    return numberOfRowsInComponent(component) > 0 ? m_selected[static_cast<size_t>(component)] : -1;
}

void PickerView::selectRow(int row, int component, bool /*animated*/) {
    const int rows = numberOfRowsInComponent(component);
    // Nothing is stored for a component without rows, including a negative or out-of-range
    // component.
    if (rows == 0) return;
    if (static_cast<int>(m_selected.size()) <= component)
        m_selected.resize(static_cast<size_t>(component) + 1, 0);
    // For example, row 12 in a 10-row component stores 9, and -3 stores 0.
    m_selected[static_cast<size_t>(component)] = std::clamp(row, 0, rows - 1);
    rebuild();
}

void PickerView::reloadAllComponents() {
    // Existing selections survive a reload; new components start at 0.
    m_selected.resize(static_cast<size_t>(numberOfComponents()), 0);
    for (int c = 0; c < numberOfComponents(); ++c)
        m_selected[static_cast<size_t>(c)] =
            std::clamp(m_selected[static_cast<size_t>(c)], 0, std::max(0, numberOfRowsInComponent(c) - 1));
    rebuild();
}

bool PickerView::userSelectRow(int row, int component) {
    const int rows = numberOfRowsInComponent(component);
    // Unlike selectRow, an out-of-range row is rejected rather than clamped, and the delegate is
    // not told.
    if (row < 0 || row >= rows) return false;
    selectRow(row, component);
    if (auto d = m_delegate.lock()) d->didSelectRow(*this, row, component);
    return true;
}

Size PickerView::sizeThatFits(Size size) const {
    // The height is always the five-row window; a width of 0 or less keeps the current frame
    // width.
    return {size.width > 0 ? size.width : frame().width(), kRowHeight * (2 * kNeighbours + 1)};
}

int PickerView::componentAt(double x) const {
    const int components = numberOfComponents();
    if (components <= 0 || bounds().width() <= 0) return 0;
    // Components share the width equally: width 270 with 3 components gives 90-point columns, so x
    // = 200 gives 2. The clamp maps points left or right of the bounds to the first or last
    // component.
    const int c = static_cast<int>(x / (bounds().width() / components));
    return std::clamp(c, 0, components - 1);
}

void PickerView::dragged(double dy, int component) {
    // Dragging down brings earlier rows into the band.
    const int steps = static_cast<int>(std::lround(-dy / kRowHeight));
    if (steps == 0) return;
    const int rows = numberOfRowsInComponent(component);
    if (rows == 0) return;
    // The target is clamped, so an overshooting drag stops at the first or last row and still
    // notifies the delegate.
    userSelectRow(std::clamp(selectedRowInComponent(component) + steps, 0, rows - 1), component);
}

bool PickerView::performTap(Point p) {
    const int component = componentAt(p.x);
    const double middle = bounds().height() / 2;
    // The offset is counted from the band's top at middle - 18. With height 180 the band spans 72
    // to 108, so y = 40 gives floor(-0.89) = -1, the row above.
    const int offset = static_cast<int>(std::floor((p.y - (middle - kRowHeight / 2)) / kRowHeight));
    // A tap on the band itself is consumed without changing the selection.
    if (offset == 0) return true;
    const int row = selectedRowInComponent(component) + offset;
    // An offset past the first or last row is rejected by userSelectRow, yet the tap still counts
    // as handled.
    userSelectRow(row, component);
    return true;
}

void PickerView::rebuild() {
    auto delegate = m_delegate.lock();
    const int components = numberOfComponents();
    m_rowViews.resize(static_cast<size_t>(components));
    for (auto& column : m_rowViews)
        for (auto& v : column)
            if (v) v->removeFromSuperview();
    for (int c = 0; c < components; ++c) {
        auto& column = m_rowViews[static_cast<size_t>(c)];
        const int rows = numberOfRowsInComponent(c);
        std::vector<std::shared_ptr<View>> shown(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // The view that was at the same index before is offered for reuse, whatever row it
            // showed.
            std::shared_ptr<View> reusing =
                r < static_cast<int>(column.size()) ? column[static_cast<size_t>(r)] : nullptr;
            // A delegate view wins; a null result, or no delegate, falls back to a title label.
            std::shared_ptr<View> v = delegate ? delegate->viewForRow(*this, r, c, reusing) : nullptr;
            if (!v) {
                // An old view is reused only when it is a Label; any other earlier view is
                // replaced.
                auto label = std::dynamic_pointer_cast<Label>(reusing);
                if (!label) label = std::make_shared<Label>();
                label->setText(delegate ? delegate->titleForRow(*this, r, c).value_or("") : "");
                label->setTextAlignment(TextAlignment::Center);
                label->setFont(Font::system(21));
                v = label;
            }
            // Row views take no touches, so taps reach the picker's performTap.
            v->setUserInteractionEnabled(false);
            shown[static_cast<size_t>(r)] = v;
        }
        // Replacing the column drops the views for rows past the new count.
        column = std::move(shown);
    }
    for (auto& column : m_rowViews)
        for (auto& v : column)
            addSubview(v);
    setNeedsLayout();
    // Laid out at once, so the frames match the new selection immediately.
    layoutSubviews();
}

void PickerView::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    const double middle = b.height() / 2;
    m_band->setFrame(
        {kBandInset, middle - kRowHeight / 2, std::max(0.0, b.width() - 2 * kBandInset), kRowHeight});
    const int components = static_cast<int>(m_rowViews.size());
    if (components == 0) return;
    const double width = b.width() / components;
    for (int c = 0; c < components; ++c) {
        const int selected = selectedRowInComponent(c);
        const auto& column = m_rowViews[static_cast<size_t>(c)];
        for (int r = 0; r < static_cast<int>(column.size()); ++r) {
            const int distance = r - selected;
            auto& v = *column[static_cast<size_t>(r)];
            // Each step away from the selection moves a row one row height from the band: with
            // height 180, selected row 4 and row 6, y = 72 + 2 × 36 = 144.
            v.setFrame({width * c, middle - kRowHeight / 2 + distance * kRowHeight, width, kRowHeight});
            // Rows beyond the neighbours are outside the wheel's window.
            const int away = std::abs(distance);
            // Rows exactly kNeighbours away stay visible, so five rows show.
            v.setHidden(away > kNeighbours);
            // Faded with the distance, yet the farthest rows still read on a light ground (3:1 and more).
            v.setAlpha(away == 0 ? 1.0 : away == 1 ? 0.7 : 0.5);
        }
    }
}

void PickerView::encode(nlohmann::json& j) const {
    View::encode(j);
    nlohmann::json selected = nlohmann::json::array();
    // One entry per component, or -1 for an empty component.
    for (int c = 0; c < numberOfComponents(); ++c)
        selected.push_back(selectedRowInComponent(c));
    j["selectedRows"] = std::move(selected);
}

} // namespace platform::ui
