/*
 * Declares the table row cell, the section header/footer view, and the style, accessory and
 * selection-style enums. Plain setters store a value and request redisplay or relayout; the
 * standard subviews are reached through accessors that create them on demand. Private `m_table`
 * links a cell to its table and has no setter, so only the cell or its friend TableView can assign
 * it.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class TableView;

// Chooses the label layout: Subtitle stacks text over detail, Value1 and Value2 place them side by
// side, and Default shows the text label only.
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
// The cell's encode names these by integer value, so the enumerator order must match its name
// table.
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailButton, Checkmark };
// Only stored here; changing it requests a redraw.
enum class TableViewCellSelectionStyle { None, Default };

// A row of a table. Reused: a dequeued cell keeps whatever it showed until the data source sets it again
// (prepareForReuse is the hook to clear it). The standard labels and image view exist once asked for.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return m_reuseId; }
    void setReuseIdentifier(std::string id) {
        m_reuseId = std::move(id);
        setNeedsDisplay();
    }
    TableViewCellStyle cellStyle() const { return m_style; }
    View& contentView() { return *m_contentView; }
    // The owning form of the content view. It is never null, because the constructor creates it.
    const std::shared_ptr<View>& contentViewPtr() const { return m_contentView; }
    Label& textLabel();
    Label& detailTextLabel();
    ImageView& imageView();
    // Tells whether the text label exists, without creating it as textLabel() would.
    bool hasTextLabel() const { return m_textLabel != nullptr; }

    TableViewCellAccessory accessoryType() const { return m_accessory; }
    // Reserves accessory width in layout only while no accessory view is set.
    void setAccessoryType(TableViewCellAccessory a) {
        m_accessory = a;
        setNeedsLayout();
    }
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) {
        m_selectionStyle = s;
        setNeedsDisplay();
    }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    // Only stored; unlike the background view, it is not added as a subview here.
    void setSelectedBackgroundView(std::shared_ptr<View> v) {
        m_selectedBackgroundView = std::move(v);
        setNeedsDisplay();
    }

    bool isSelected() const { return m_selected; }
    // Virtual so subclasses can react; the base ignores `animated`.
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}

    // The table showing this cell, and the row it shows now.
    TableView* tableView() const;
    std::optional<IndexPath> indexPath() const;

    void layoutSubviews() override;
    bool performTap(Point p) override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    friend class TableView;
    TableViewCellStyle m_style;
    std::string m_reuseId;
    // Created by the constructor and never replaced.
    std::shared_ptr<View> m_contentView;
    // Both are null until their accessor is first called; layout skips whichever is null.
    std::shared_ptr<Label> m_textLabel, m_detailLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessory m_accessory = TableViewCellAccessory::None;
    std::shared_ptr<View> m_accessoryView;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> m_backgroundView, m_selectedBackgroundView;
    bool m_selected = false, m_highlighted = false, m_editing = false;
    // Weak, so a cell never keeps its table alive; tableView() downcasts it.
    std::weak_ptr<View> m_table;
};

// A section header or footer that can be reused by identifier.
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
    const std::string& reuseIdentifier() const { return m_reuseId; }
    void setReuseIdentifier(std::string id) {
        m_reuseId = std::move(id);
        setNeedsDisplay();
    }
    View& contentView() { return *m_contentView; }
    Label& textLabel();
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    std::string m_reuseId;
    std::shared_ptr<View> m_contentView;
    // Null until textLabel() is called; layoutSubviews skips it while null.
    std::shared_ptr<Label> m_textLabel;
};

} // namespace platform::ui
