/*
 * A tag cloud view: a collection view shows each name in m_tags as a rounded cell, packs the cells
 * into rows that wrap at the view's width, and lets a tap move a tag through three states. Source
 * answers the collection's count, cell and size questions and passes taps to didSelectItem. Layout
 * places every cell in prepare, using the sizes from sizeForTag. m_seletedTags and m_removedTags
 * hold the names in the "+" and "-" states, and styleCell reads them to draw each cell. setup
 * rebuilds the collection and clears the tags and both states, and contentHeight runs a layout
 * pass to report how tall the list needs to be.
 */
#include "Classes/Catalogue/TagStateListView.h"

#include <algorithm>

#include "Classes/App/DarkModel.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

namespace {

// Lets styleCell find the title label again inside a reused cell.
constexpr int kTitleTag = 1;

// The states are matched by name, so tags that share a name always share a state.
bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Removes every copy of name, and does nothing if the name is absent.
void erase(std::vector<std::string>& list, const std::string& name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

} // namespace

// The collection's data source and delegate; a separate object because the view cannot hand out a
// shared pointer to itself while it is being built.
class TagStateListView::Source final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    explicit Source(TagStateListView* owner) : m_owner(owner) {}
    int numberOfItems(CollectionView&, int) override { return static_cast<int>(m_owner->m_tags.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
        auto cell = cv.dequeueReusableCell(kCellIdentifier, ip);
        // A row past the end of m_tags gets a cell that is not styled.
        if (ip.row >= 0 && static_cast<size_t>(ip.row) < m_owner->m_tags.size())
            m_owner->styleCell(*cell, m_owner->m_tags[static_cast<size_t>(ip.row)]);
        return cell;
    }
    std::optional<Size> sizeForItem(CollectionView&, IndexPath ip) override {
        if (ip.row < 0 || static_cast<size_t>(ip.row) >= m_owner->m_tags.size()) return std::nullopt;
        return m_owner->sizeForTag(m_owner->m_tags[static_cast<size_t>(ip.row)]);
    }
    void didSelectItem(CollectionView& cv, IndexPath ip) override {
        // The selection is cleared at once, because the tag states live in the list's own vectors
        // and not in the collection.
        cv.deselectItem(ip);
        if (ip.row >= 0) m_owner->didSelectItem(static_cast<size_t>(ip.row));
    }
    TagStateListView* m_owner; // not owned: the list owns this object
};

// Rows filled left to right at the fixed spacing, wrapping at the list's width.
class TagStateListView::Layout final : public CollectionViewFlowLayout {
public:
    explicit Layout(TagStateListView* owner) : m_owner(owner) {}
    void prepare(CollectionView& collection) override {
        m_sections.assign(1, {});
        const double width = collection.bounds().size.width;
        double x = kInset, y = kInset;
        for (const auto& name : m_owner->m_tags) {
            const Size size = m_owner->sizeForTag(name);
            // A tag moves to a new row only when it is not the first tag in its row and would
            // cross the right inset. So a tag wider than the whole row still sits alone on one
            // row. For example, a tag that starts past the inset and ends beyond width - kInset
            // restarts at x = kInset, and y grows by kRowHeight + kSpacing.
            if (x > kInset && x + size.width > width - kInset) {
                x = kInset;
                y += kRowHeight + kSpacing;
            }
            m_sections[0].items.push_back({{x, y}, size});
            x += size.width + kSpacing;
        }
        // An empty list has height 0. Otherwise the height is the last row's top, plus one row
        // height, plus the bottom inset.
        const double bottom = m_owner->m_tags.empty() ? 0 : y + kRowHeight + kInset;
        m_contentSize = {width, bottom};
    }
    TagStateListView* m_owner; // not owned: the list owns the collection that owns this layout
};

TagStateListView::TagStateListView() : TagStateListView(Rect{}) {}

TagStateListView::TagStateListView(Rect frame) : View(frame) {
    setup();
}

TagStateListView::~TagStateListView() = default;

void TagStateListView::setup() {
    m_seletedTags.clear();
    m_removedTags.clear();
    m_tags.clear();
    m_tagColor = Color::darkGray();
    m_tagCornerRadius = 10;
    // Running setup again takes the old collection off screen before the new one replaces it.
    if (m_collectionView) m_collectionView->removeFromSuperview();
    m_source = std::make_shared<Source>(this);
    m_collectionView = std::make_shared<CollectionView>(bounds(), std::make_shared<Layout>(this));
    m_collectionView->setDataSource(m_source);
    m_collectionView->setDelegate(m_source);
    m_collectionView->setBackgroundColor(Color::system(SystemColor::White));
    m_collectionView->registerCell(kCellIdentifier, [] {
        auto cell = std::make_shared<CollectionViewCell>();
        auto title = std::make_shared<Label>();
        title->setTag(kTitleTag);
        title->setFont(Font::system(kFontSize));
        title->setTextAlignment(TextAlignment::Center);
        title->setNumberOfLines(1);
        cell->contentView().addSubview(title);
        cell->setClipsToBounds(true);
        return cell;
    });
    addSubview(m_collectionView);
}

void TagStateListView::layoutSubviews() {
    m_collectionView->setFrame(bounds());
}

Size TagStateListView::sizeForTag(const std::string& name) const {
    // Caps the text at the row's usable width and never lets it go below 0, so one cell never
    // grows wider than a row plus kTitlePadding.
    const double available = std::max(0.0, bounds().size.width - 2 * kInset);
    const Size text = TextMeasurer::measure(name, Font::system(kFontSize), available, 1);
    return {text.width + kTitlePadding, kRowHeight};
}

double TagStateListView::contentHeight() {
    // The frame is synced first so the wrapping uses the current width, even before the collection
    // has laid itself out.
    m_collectionView->setFrame(bounds());
    m_collectionView->layout().prepare(*m_collectionView);
    return m_collectionView->layout().contentSize().height;
}

void TagStateListView::clearStates() {
    m_seletedTags.clear();
    m_removedTags.clear();
}

void TagStateListView::styleCell(CollectionViewCell& cell, const std::string& name) const {
    auto* title = dynamic_cast<Label*>(cell.contentView().viewWithTag(kTitleTag));
    if (title) title->setFrame(cell.contentView().bounds());
    cell.setCornerRadius(m_tagCornerRadius);
    if (holds(m_seletedTags, name)) {
        // The comma joins two calls, so the text and its color are set only when the label exists.
        if (title) title->setText("+ " + name), title->setTextColor(Color::system(SystemColor::White));
        cell.setBackgroundColor(includedColor());
        cell.setBorderWidth(0);
    } else if (holds(m_removedTags, name)) {
        if (title) title->setText("- " + name), title->setTextColor(Color::system(SystemColor::White));
        cell.setBackgroundColor(Color::red());
        cell.setBorderWidth(0);
    } else {
        if (title) title->setText(name), title->setTextColor(m_tagColor);
        cell.setBackgroundColor(DarkModel::isDarkMode()
                                    ? Color::system(SystemColor::SecondarySystemBackground)
                                    : Color::system(SystemColor::White));
        cell.setBorderWidth(0.5);
        cell.setBorderColor(Color::lightGray());
    }
}

// Each tap moves a tag one step: plain, then "+", then "-", then plain again. Taps are ignored
// when selection is off or the index is out of range.
void TagStateListView::didSelectItem(size_t index) {
    if (!m_canSeletedTags || index >= m_tags.size()) return;
    // Copied because the vectors change below.
    const std::string name = m_tags[index];
    if (holds(m_seletedTags, name)) {
        erase(m_seletedTags, name);
        m_removedTags.push_back(name);
    } else if (holds(m_removedTags, name)) {
        erase(m_seletedTags, name);
        erase(m_removedTags, name);
    } else {
        m_seletedTags.push_back(name);
        erase(m_removedTags, name);
    }
    // Every cell of that name shows the new state at once.
    for (const auto& cell : m_collectionView->visibleCells())
        if (auto ip = m_collectionView->indexPathForCell(cell.get());
            ip && ip->row >= 0 && static_cast<size_t>(ip->row) < m_tags.size() &&
            m_tags[static_cast<size_t>(ip->row)] == name)
            styleCell(*cell, name);
}
