#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) { return 1; }
    virtual int numberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> titleForRow(PickerView&, int /*row*/, int /*component*/) {
        return std::nullopt;
    }
    // A view for the row; `reusing` is the view the row showed before, when it has one. Null: the title.
    virtual std::shared_ptr<View> viewForRow(PickerView&, int /*row*/, int /*component*/,
                                             std::shared_ptr<View> /*reusing*/) {
        return nullptr;
    }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

// A spinning wheel of rows, one wheel per component. The selected row sits in the band across the middle
// with its neighbours above and below, fading with their distance. A tap on a neighbour turns the wheel to
// it, a vertical drag or wheel turn moves it by whole rows; the delegate hears each user selection.
class PickerView : public View {
public:
    static constexpr double kRowHeight = 36;
    // Rows shown above and below the selected one.
    static constexpr int kNeighbours = 2;

    PickerView();
    explicit PickerView(Rect frame);

    void setDataSource(std::weak_ptr<PickerViewDataSource> ds) { m_dataSource = std::move(ds); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { m_delegate = std::move(d); }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // Programmatic: the delegate is not told. Clamped to the component's rows.
    void selectRow(int row, int component, bool animated = false);
    void reloadAllComponents();

    // The user's turn of a wheel to a row: selects it and tells the delegate.
    bool userSelectRow(int row, int component);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    bool performTap(Point p) override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    void rebuild();
    int componentAt(double x) const;
    void dragged(double dy, int component);

    std::weak_ptr<PickerViewDataSource> m_dataSource;
    std::weak_ptr<PickerViewDelegate> m_delegate;
    std::vector<int> m_selected;
    // Row views by component, as shown (kept for reuse).
    std::vector<std::vector<std::shared_ptr<View>>> m_rowViews;
    std::shared_ptr<View> m_band;
};

} // namespace platform::ui
