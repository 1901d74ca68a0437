#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"

class AutoCompleteSearchBarDelegate;
namespace platform::ui {
class TableView;
class View;
} // namespace platform::ui

// A search bar that suggests as the user types: the history entries and the strings (comic names and
// authors) that match the text, in a list that floats below the bar. Matching runs on a global queue over
// snapshots of the strings and the history; only the latest request's result is shown. The list never
// takes the keyboard: typing goes on while it shows, and a tap outside it closes it.
class AutoCompleteSearchBar final : public platform::ui::SearchBar {
public:
    AutoCompleteSearchBar();
    explicit AutoCompleteSearchBar(platform::ui::Rect frame);
    ~AutoCompleteSearchBar() override;

    std::string typeName() const override { return "AutoCompleteSearchBar"; }

    void setup();

    // Fields.
    const std::vector<std::string>& stringsArray() const { return *m_strings; }
    void setStringsArray(std::vector<std::string> strings);
    // The history the bar shares with its screen (newest first); the screen changes it in place.
    const std::shared_ptr<std::vector<std::string>>& searchHisArray() const { return m_history; }
    void setSearchHisArray(std::shared_ptr<std::vector<std::string>> history) {
        m_history = std::move(history);
    }
    const std::string& currentSearchTxt() const { return m_currentSearchTxt; }
    const std::vector<std::string>& matchedStrings() const { return m_matchedStrings; }
    const std::vector<std::string>& matchedHisArray() const { return m_matchedHisArray; }
    const std::optional<platform::ui::Image>& hisIcon() const { return m_hisIcon; }
    std::shared_ptr<platform::ui::View> inParentView() const { return m_inParentView.lock(); }
    void setInParentView(std::weak_ptr<platform::ui::View> view) { m_inParentView = std::move(view); }
    std::shared_ptr<AutoCompleteSearchBarDelegate> autoCompleteSearchBarDelegate() const {
        return m_autoDelegate.lock();
    }
    void setAutoCompleteSearchBarDelegate(std::weak_ptr<AutoCompleteSearchBarDelegate> d) {
        m_autoDelegate = std::move(d);
    }
    // The suggestion list's table and its floating container (null while closed).
    const std::shared_ptr<platform::ui::TableView>& suggestionTable() const { return m_table; }
    const std::shared_ptr<platform::ui::View>& popOver() const { return m_popOver; }
    bool isPopOverVisible() const { return m_popOver && m_popOver->superview(); }

    // The text field's own text and background colours; unset, the display's defaults.
    const std::optional<platform::ui::Color>& searchFieldTextColor() const { return m_fieldText; }
    const std::optional<platform::ui::Color>& searchFieldBackgroundColor() const { return m_fieldBackground; }
    void setSearchFieldColors(platform::ui::Color text, platform::ui::Color background) {
        m_fieldText = std::move(text);
        m_fieldBackground = std::move(background);
        setNeedsDisplay();
    }

    // Operations.
    void doAutoSearch(const std::string& text);
    // A search made from the bar's text (or any other) ends the request still matching: its list would
    // open over the results. The next text typed asks again.
    void endPendingSuggestions();
    static std::function<bool(const std::string&, const std::string&)> cmptr(const std::string& text);
    void showPopOverListIfNeeded();
    void dismissPopOver();
    // The popover's content size on this device.
    static platform::ui::Size popOverSize();

    // Search-bar call-backs (the bar is its own delegate).
    void searchBarTextDidChange(const std::string& text);
    void searchBarSearchButtonClicked();
    void searchBarCancelButtonClicked();

    // Suggestion table.
    int numberOfSuggestionRows() const { return static_cast<int>(m_matchedStrings.size()); }
    void didSelectSuggestion(int row);

    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHistoryGlyph = "ion-clock";
    static constexpr double kHisIconSize = 22;
    static constexpr double kRowFontSize = 17;

protected:
    void encode(nlohmann::json& j) const override;

private:
    class Adapter;
    friend class Adapter;

    std::shared_ptr<const std::vector<std::string>> m_strings = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> m_history = std::make_shared<std::vector<std::string>>();
    std::string m_currentSearchTxt;
    std::shared_ptr<std::atomic<uint64_t>> m_generation = std::make_shared<std::atomic<uint64_t>>(0);
    std::vector<std::string> m_matchedStrings;
    std::vector<std::string> m_matchedHisArray;
    std::optional<platform::ui::Image> m_hisIcon;
    std::weak_ptr<platform::ui::View> m_inParentView;
    std::optional<platform::ui::Color> m_fieldText;
    std::optional<platform::ui::Color> m_fieldBackground;
    std::weak_ptr<AutoCompleteSearchBarDelegate> m_autoDelegate;
    std::shared_ptr<Adapter> m_adapter;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::View> m_popOver;
    std::shared_ptr<platform::ui::View> m_backdrop;
};
