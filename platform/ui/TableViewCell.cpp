/*
 * Implements a reusable table row and a section header/footer view. The cell creates its labels
 * and image view on first request and puts them in a content view; accessory and background views
 * are direct subviews. layoutSubviews places all of them according to style, accessory and editing
 * state. State setters only mark the cell for redisplay, or relayout where geometry depends on the
 * state. The cell reaches its table through the weak `m_table`, and uses it for its index path,
 * for taps (the table's userSelectRow) and for encoding.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

namespace platform::ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : m_style(style), m_reuseId(std::move(reuseIdentifier)), m_contentView(std::make_shared<View>()) {
    // Default row size is 320×44. The content view covers the bounds until layout resizes it
    // around the accessory and the editing indent.
    setFrame({0, 0, 320, 44});
    m_contentView->setFrame(bounds());
    addSubview(m_contentView);
}

// Created and added to the content view on the first call only; later calls return the same label.
// The layout request gives the new label a frame.
Label& TableViewCell::textLabel() {
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return *m_textLabel;
}

Label& TableViewCell::detailTextLabel() {
    if (!m_detailLabel) {
        m_detailLabel = std::make_shared<Label>();
        m_detailLabel->setTextColor(Color::system(SystemColor::SecondaryLabel));
        // Subtitle detail text uses 12 pt and every other style 17 pt. The style is fixed at
        // construction, so this choice is made once.
        m_detailLabel->setFont(Font::system(m_style == TableViewCellStyle::Subtitle ? 12 : 17));
        m_contentView->addSubview(m_detailLabel);
        setNeedsLayout();
    }
    return *m_detailLabel;
}

ImageView& TableViewCell::imageView() {
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return *m_imageView;
}

// The previous view is removed first. Passing null only removes it. The new view keeps its own
// size; layoutSubviews only moves it.
void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    setNeedsDisplay();
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(v);
    if (m_accessoryView) addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    setNeedsDisplay();
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    if (m_backgroundView) {
        m_backgroundView->setFrame(bounds());
        // Index 0 keeps it behind the content view. It is sized to the bounds here and again on
        // each layout.
        insertSubview(m_backgroundView, 0);
    }
}

// The animated flag is ignored; only the flag is stored and a redraw requested.
void TableViewCell::setSelected(bool selected, bool) {
    setNeedsDisplay();
    m_selected = selected;
}
void TableViewCell::setHighlighted(bool highlighted, bool) {
    setNeedsDisplay();
    m_highlighted = highlighted;
}
void TableViewCell::setEditing(bool editing, bool) {
    setNeedsDisplay();
    // Relayout only on a real change, because the selection-circle indent depends on editing.
    if (m_editing != editing) setNeedsLayout();
    m_editing = editing;
}

namespace {

// While its table edits with several rows selectable, a cell shows a selection circle at its left (ticked
// when selected) and its content moves right by this much.
constexpr double kSelectionCircleIndent = 38;

// All three must hold: editing, attached to a table, and that table allowing multiple selection
// while editing.
bool showsSelectionCircle(const TableViewCell& cell) {
    auto* t = cell.tableView();
    return cell.isEditing() && t && t->allowsMultipleSelectionDuringEditing();
}

} // namespace

TableView* TableViewCell::tableView() const {
    // Null when the table is gone or the stored view is not a TableView.
    return dynamic_cast<TableView*>(m_table.lock().get());
}

std::optional<IndexPath> TableViewCell::indexPath() const {
    auto* t = tableView();
    return t ? t->indexPathForCell(this) : std::nullopt;
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double accessoryWidth = 0;
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        // Reserves the accessory's width plus a 15-pt trailing margin and centres it vertically.
        // Example: bounds 320×44 and a 20×20 accessory give frame x=285, y=12, with 35 reserved.
        accessoryWidth = f.width() + 15;
        m_accessoryView->setFrame(
            {b.width() - f.width() - 15, (b.height() - f.height()) / 2, f.width(), f.height()});
    } else if (m_accessory != TableViewCellAccessory::None) {
        // A built-in accessory with no accessory view reserves a fixed 33 pt.
        accessoryWidth = 33;
    }
    // Editing with several rows selectable: the content moves right for the selection circle.
    const double indent = showsSelectionCircle(*this) ? kSelectionCircleIndent : 0;
    // Example: width 320, accessory 35, indent 38 gives the content view x=38, width 247. The
    // width is clamped at zero for narrow cells.
    m_contentView->setFrame({indent, 0, std::max(0.0, b.width() - accessoryWidth - indent), b.height()});
    if (m_backgroundView) m_backgroundView->setFrame(b);
    Rect c = m_contentView->bounds();
    double x = 15;
    // The image view is placed only when it holds an image, at the image's natural size and
    // centred. The text then starts 15 pt past it.
    if (m_imageView && m_imageView->image()) {
        Size s = m_imageView->image()->size;
        m_imageView->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    }
    double w = std::max(0.0, c.width() - x - 15);
    // Needs both labels; with only one, this falls through to the last branch. At height 44 the
    // text occupies y 2–22 and the detail y 22–38.
    if (m_style == TableViewCellStyle::Subtitle && m_textLabel && m_detailLabel) {
        m_textLabel->setFrame({x, c.height() / 2 - 20, w, 20});
        m_detailLabel->setFrame({x, c.height() / 2, w, 16});
    } else if ((m_style == TableViewCellStyle::Value1 || m_style == TableViewCellStyle::Value2) &&
               m_detailLabel) {
        // Value1 and Value2 split the width evenly, for example w=290 gives 145 each. Right
        // alignment is reapplied on each layout.
        if (m_textLabel) m_textLabel->setFrame({x, 0, w / 2, c.height()});
        m_detailLabel->setFrame({x + w / 2, 0, w / 2, c.height()});
        m_detailLabel->setTextAlignment(TextAlignment::Right);
    } else if (m_textLabel) {
        m_textLabel->setFrame({x, 0, w, c.height()});
    }
}

// The tap point is unused. The tap selects only when the cell has a table and an index path there.
bool TableViewCell::performTap(Point) {
    auto* t = tableView();
    if (!t) return false;
    auto ip = t->indexPathForCell(this);
    return ip && t->userSelectRow(*ip);
}

void TableViewCell::encode(nlohmann::json& j) const {
    View::encode(j);
    // An empty identifier, false editing and no accessory are left out; selected is always
    // written.
    if (!m_reuseId.empty()) j["reuseIdentifier"] = m_reuseId;
    j["selected"] = m_selected;
    if (m_editing) j["editing"] = true;
    if (showsSelectionCircle(*this)) j["selectionCircle"] = true;
    // The names follow the enumerator order of TableViewCellAccessory and are indexed by its
    // value.
    static const char* acc[] = {"none", "disclosureIndicator", "detailButton", "checkmark"};
    if (m_accessory != TableViewCellAccessory::None) j["accessory"] = acc[static_cast<int>(m_accessory)];
    if (auto ip = indexPath()) j["indexPath"] = *ip;
}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : m_reuseId(std::move(reuseIdentifier)), m_contentView(std::make_shared<View>()) {
    addSubview(m_contentView);
}

Label& TableViewHeaderFooterView::textLabel() {
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        m_textLabel->setFont(Font::boldSystem(17));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return *m_textLabel;
}

void TableViewHeaderFooterView::layoutSubviews() {
    m_contentView->setFrame(bounds());
    // The label is inset 15 pt on each side at full height, with its width clamped at zero.
    if (m_textLabel) m_textLabel->setFrame({15, 0, std::max(0.0, bounds().width() - 30), bounds().height()});
}

} // namespace platform::ui
