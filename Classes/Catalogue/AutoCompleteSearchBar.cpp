/*
 * Wires a search bar to a floating suggestion list. An Adapter forwards the bar's and the table's
 * calls to the bar, doAutoSearch matches on a global queue and posts the result to the main queue,
 * and showPopOverListIfNeeded adds a tap backdrop and the list to the parent view. A shared
 * generation counter orders the work: each new request, endPendingSuggestions and the destructor
 * bump it, and a result whose request is no longer the latest, or whose text differs from the
 * latest typed, is dropped. The table marks as history the first rows, as many as matched history
 * entries.
 */
#include "Classes/Catalogue/AutoCompleteSearchBar.h"

#include <algorithm>

#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/AutoCompleteSearchBarDelegate.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

using namespace platform::ui;
using Call = AutoCompleteSearchBarDelegate::Call;

namespace {

// Space between the bar's bottom edge and the list's top.
constexpr double kPopOverGap = 8;
// Least distance kept between the list and the parent's left and right sides.
constexpr double kPopOverMargin = 5;

} // namespace

// The bar's own search-bar delegate and the suggestion table's data source and delegate; a separate
// object because the bar cannot hand out a shared pointer to itself while it is being built.
class AutoCompleteSearchBar::Adapter final : public SearchBarDelegate,
                                             public TableViewDataSource,
                                             public TableViewDelegate {
public:
    explicit Adapter(AutoCompleteSearchBar* bar) : m_bar(bar) {}

    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        m_bar->searchBarTextDidChange(text);
    }
    void searchBarSearchButtonClicked(SearchBar&) override { m_bar->searchBarSearchButtonClicked(); }
    void searchBarCancelButtonClicked(SearchBar&) override { m_bar->searchBarCancelButtonClicked(); }

    int numberOfRows(TableView&, int) override { return m_bar->numberOfSuggestionRows(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        auto cell = table.dequeueReusableCell(kCellIdentifier, ip);
        const auto& rows = m_bar->m_matchedStrings;
        // A row past the current list shows empty text instead of reading out of range.
        const std::string text =
            ip.row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(ip.row)] : "";
        cell->textLabel().setText(text);
        cell->textLabel().setFont(Font::system(kRowFontSize));
        cell->textLabel().setTextColor(DarkModel::isDarkMode() ? Color::system(SystemColor::Label)
                                                               : Color::rgb(0.4, 0.4, 0.4));
        // Rows below the history match count get the clock icon: with 2 matched history entries,
        // rows 0 and 1 have it.
        const bool fromHistory = ip.row < static_cast<int>(m_bar->m_matchedHisArray.size());
        cell->imageView().setImage(fromHistory ? m_bar->m_hisIcon : std::nullopt);
        cell->setNeedsLayout();
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override { m_bar->didSelectSuggestion(ip.row); }

    AutoCompleteSearchBar* m_bar; // not owned: the bar owns this object
};

AutoCompleteSearchBar::AutoCompleteSearchBar() : AutoCompleteSearchBar(Rect{}) {}

AutoCompleteSearchBar::AutoCompleteSearchBar(Rect frame) : SearchBar(frame) {
    setup();
}

AutoCompleteSearchBar::~AutoCompleteSearchBar() {
    // A request still running finds itself stale.
    m_generation->fetch_add(1);
    if (m_backdrop) m_backdrop->removeFromSuperview();
    if (m_popOver) m_popOver->removeFromSuperview();
}

void AutoCompleteSearchBar::encode(nlohmann::json& j) const {
    SearchBar::encode(j);
    if (m_fieldText) j["textColor"] = *m_fieldText;
    if (m_fieldBackground) j["fieldBackgroundColor"] = *m_fieldBackground;
}

void AutoCompleteSearchBar::setup() {
    // The adapter holds a raw pointer back to the bar; m_adapter keeps it exactly as long as the
    // bar.
    m_adapter = std::make_shared<Adapter>(this);
    setDelegate(m_adapter);
    m_matchedStrings.clear();
    m_table = std::make_shared<TableView>(TableViewStyle::Plain);
    m_table->setDataSource(m_adapter);
    m_table->setDelegate(m_adapter);
    m_table->registerCell(kCellIdentifier,
                          [] { return std::make_shared<TableViewCell>(TableViewCellStyle::Default); });
    m_table->setAccessibilityIdentifier("suggestions");
    m_hisIcon = IconFont::image(kHistoryGlyph, kHisIconSize, Color::white(0.4), {kHisIconSize, kHisIconSize});
}

void AutoCompleteSearchBar::setStringsArray(std::vector<std::string> strings) {
    // A new immutable snapshot replaces the old one; a request already running keeps the vector it
    // captured.
    m_strings = std::make_shared<const std::vector<std::string>>(std::move(strings));
}

std::function<bool(const std::string&, const std::string&)>
AutoCompleteSearchBar::cmptr(const std::string& text) {
    return SearchRanking::cmptr(text);
}

void AutoCompleteSearchBar::doAutoSearch(const std::string& text) {
    m_currentSearchTxt = text;
    // The request id is the counter's new value: counter 4 gives request 5. The bump happens
    // before the empty check, so even with no strings older requests are ended, though an open
    // list stays.
    const uint64_t request = m_generation->fetch_add(1) + 1;
    if (m_strings->empty()) return;
    std::weak_ptr<View> weakSelf = weak_from_this();
    // The history is copied when the request starts, so the screen changing it in place cannot
    // race the matching.
    platform::dispatchGlobal([weakSelf, request, generation = m_generation, strings = m_strings,
                              history = *m_history, text] {
        // Lets the matcher test whether a newer request has come; an empty result ends the work
        // without posting to the main queue.
        auto isCurrent = [&] { return generation->load() == request; };
        auto found = SearchRanking::match(*strings, history, text, isCurrent);
        if (!found) return;
        platform::dispatchMain([weakSelf, request, generation, text, found = std::move(*found)]() mutable {
            auto self = std::static_pointer_cast<AutoCompleteSearchBar>(weakSelf.lock());
            // The bar may be gone, a newer request may have started, or the text may have changed
            // since; any of these drops the result.
            if (!self || generation->load() != request || self->m_currentSearchTxt != text) return;
            self->m_matchedHisArray = std::move(found.history);
            self->m_matchedStrings = std::move(found.matches);
            self->m_table->reloadData();
            // A fresh list always starts scrolled to its top.
            self->m_table->setContentOffset({0, 0});
            self->showPopOverListIfNeeded();
        });
    });
}

void AutoCompleteSearchBar::endPendingSuggestions() {
    m_generation->fetch_add(1);
}

Size AutoCompleteSearchBar::popOverSize() {
    const auto& device = Device::current();
    // Pads get 300×500; a long side under 568 gets 260×200; a short side of 414 gets 260×400; all
    // other phones 260×300.
    if (device.isPad()) return {300, 500};
    if (device.longSide() < 568) return {260, 200};
    if (device.shortSide() == 414) return {260, 400};
    return {260, 300};
}

void AutoCompleteSearchBar::showPopOverListIfNeeded() {
    if (m_matchedStrings.empty()) {
        dismissPopOver();
        return;
    }
    // An open list keeps its containers; the reload before this call already shows the new rows.
    if (isPopOverVisible()) return;
    auto parent = m_inParentView.lock();
    if (!parent) return;
    const Size size = popOverSize();
    // Below the bar, centred on it and kept inside the parent.
    Rect barRect = convertRectTo(bounds(), parent.get());
    // Off a window the converted rect means nothing, so the bar is taken as 64 high at the top
    // centre of the parent.
    if (!window() || !parent->window()) barRect = {{parent->bounds().size.width / 2, 0}, {0, 64}};
    // With a parent 375 wide and a list 260 wide under a bar centred at 187.5, x is 57.5, inside
    // [5, 110]. The max keeps the upper bound at or above the margin when the parent is narrower
    // than the list, so the list then sits at 5.
    const double x =
        std::clamp(barRect.center().x - size.width / 2, kPopOverMargin,
                   std::max(kPopOverMargin, parent->bounds().size.width - size.width - kPopOverMargin));
    const double top = barRect.maxY() + kPopOverGap;

    // A tap anywhere below the bar and outside the list closes it; the bar itself stays free for typing.
    m_backdrop = std::make_shared<View>(Rect{0, barRect.maxY(), parent->bounds().size.width,
                                             std::max(0.0, parent->bounds().size.height - barRect.maxY())});
    m_backdrop->setBackgroundColor(Color::clear());
    m_backdrop->setAccessibilityIdentifier("suggestionsBackdrop");
    std::weak_ptr<View> weakSelf = weak_from_this();
    m_backdrop->addGestureRecognizer(
        GestureRecognizer::tap("popoverTapOutside", [weakSelf](GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<AutoCompleteSearchBar>(weakSelf.lock()))
                self->dismissPopOver();
        }));

    m_popOver = std::make_shared<View>(Rect{x, top, size.width, size.height});
    m_popOver->setBackgroundColor(DarkModel::isDarkMode() ? Color::black()
                                                          : Color::system(SystemColor::White));
    m_popOver->setCornerRadius(8);
    m_popOver->setClipsToBounds(true);
    // Without a shadow, a line keeps the white list apart from the light page below it.
    m_popOver->setBorderWidth(1);
    m_popOver->setBorderColor(DarkModel::isDarkMode() ? Color::white(0.3) : Color::rgb255(199, 199, 204));
    m_popOver->setAccessibilityIdentifier("suggestionPopover");
    // Inset by the border width so the table does not cover the line.
    m_table->setFrame(m_popOver->bounds().insetBy(1, 1)); // inside the line
    m_popOver->addSubview(m_table);
    // The backdrop goes in first so the list lies above it and taps inside the list reach the
    // table.
    parent->addSubview(m_backdrop);
    parent->addSubview(m_popOver);
}

void AutoCompleteSearchBar::dismissPopOver() {
    if (m_backdrop) m_backdrop->removeFromSuperview();
    if (m_popOver) m_popOver->removeFromSuperview();
    m_backdrop.reset();
    m_popOver.reset();
}

void AutoCompleteSearchBar::searchBarTextDidChange(const std::string& text) {
    doAutoSearch(text);
    auto d = m_autoDelegate.lock();
    if (d && d->responds(Call::TextDidChange)) d->autoCompleteSearchBarTextDidChange(*this, text);
}

void AutoCompleteSearchBar::searchBarSearchButtonClicked() {
    auto d = m_autoDelegate.lock();
    // The list closes only when the owner takes the search call; otherwise it stays as it is.
    if (d && d->responds(Call::SearchButtonClicked)) {
        d->autoCompleteSearchBarSearchButtonClicked(*this);
        dismissPopOver();
    }
}

void AutoCompleteSearchBar::searchBarCancelButtonClicked() {
    auto d = m_autoDelegate.lock();
    if (d && d->responds(Call::CancelButtonClicked)) d->autoCompleteSearchBarCancelButtonClicked(*this);
}

void AutoCompleteSearchBar::didSelectSuggestion(int row) {
    if (row < 0 || row >= static_cast<int>(m_matchedStrings.size())) return;
    // Keeps the bar alive through the owner's call, which may release the last other reference to
    // it.
    auto keep = shared_from_this();
    // The text is set before the owner is told, so the owner reads the chosen suggestion.
    setText(m_matchedStrings[static_cast<size_t>(row)]);
    auto d = m_autoDelegate.lock();
    if (d && d->responds(Call::SearchButtonClicked)) d->autoCompleteSearchBarSearchButtonClicked(*this);
    dismissPopOver();
}
