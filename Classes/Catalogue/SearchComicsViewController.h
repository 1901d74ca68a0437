/*
 * Declares the search screen's controller, which is its own table data source and delegate as well
 * as the delegate of the search bar, the advanced search and the result cells, so every call-back
 * of the screen reaches one object and its shared fields. Results are kept as SearchItem values in
 * m_results and are replaced whole by setComicsArrayBySearch. The history vector sits behind a
 * shared pointer so the search bar can hold it too. The start view's parts, the advanced search
 * controller and the bar buttons are owned through shared pointers, while m_popView is only
 * observed through a weak pointer.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Catalogue/AdvanceSearchDelegate.h"
#include "Classes/Catalogue/AutoCompleteSearchBarDelegate.h"
#include "Classes/Catalogue/SearchCellDelegate.h"
#include "Classes/Model/SearchItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class AdvanceSearchViewController;
class AutoCompleteSearchBar;
class SearchTableCell;
namespace platform::ui {
class BarButtonItem;
class Button;
class KeywordSphereView;
class Label;
class TagView;
} // namespace platform::ui

// The search screen ("searchvc"): a start view (history tags, a turning sphere of popular keywords, the
// website in use with its comic count) and the result list of a search over the index databases of every
// website of the language. The search field suggests names and authors as the user types; the advanced
// popover searches the website in use by genre, status and order. Main thread; the suggestion strings
// are read on a global queue.
class SearchComicsViewController final : public platform::ui::ViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public AutoCompleteSearchBarDelegate,
                                         public AdvanceSearchDelegate,
                                         public SearchCellDelegate {
public:
    // Defaulting is enough because the member initializer already gives m_history an empty vector,
    // so searchHisArray() has something to dereference from construction on.
    SearchComicsViewController() = default;
    ~SearchComicsViewController() override;

    // The scene "searchvc" in both storyboards and the result cell nibs.
    static void registerScenes();
    static constexpr const char* kSceneIdentifier = "searchvc";
    static constexpr const char* kSearchHisArrayKey = "searchHisArray";
    static constexpr const char* kSwitchWebsiteNotification = "br_switch_website";
    // The log formats take an object argument (%@) followed by a double (%f) here and an int (%d)
    // in the next line.
    static constexpr const char* kAdvancedLog = "%@->%f";
    static constexpr const char* kSiteLabelFormat = "%@: %d";
    static constexpr const char* kAddedTagLog = "added tag = %@";
    static constexpr const char* kRemovedTagLog = "removed tag = %@";
    static constexpr const char* kEnglish = "English";
    static constexpr size_t kPhoneKeywordCount = 20;

    // ---- Fields ----
    const std::vector<SearchItem>& comicsArrayBySearch() const { return m_results; }
    // Taken by value and moved in, so a caller passing a temporary vector pays no copy and the old
    // results are released here.
    void setComicsArrayBySearch(std::vector<SearchItem> results) { m_results = std::move(results); }
    // The history, newest first; the search bar holds the same vector.
    const std::vector<std::string>& searchHisArray() const { return *m_history; }
    // All these getters return const references to the controller's own members, so a reference
    // held by a caller sees later changes and becomes dangling if the controller is destroyed.
    const std::vector<std::string>& labelARy() const { return m_labelARy; }
    const std::vector<std::string>& searchKeys() const { return m_searchKeys; }
    const std::string& searchText() const { return m_searchText; }
    int64_t mangasCount() const { return m_mangasCount; }
    bool keyBoardForceShow() const { return m_keyBoardForceShow; }
    const std::shared_ptr<AutoCompleteSearchBar>& comicSearchBar() const { return m_searchBar; }
    const std::shared_ptr<platform::ui::TableView>& tabview() const { return m_table; }
    const std::shared_ptr<platform::ui::KeywordSphereView>& sphereView() const { return m_sphere; }
    const std::shared_ptr<platform::ui::TagView>& tagHisview() const { return m_tagHisview; }
    const std::shared_ptr<platform::ui::Label>& hisTV() const { return m_hisTV; }
    const std::shared_ptr<platform::ui::Label>& hotTV() const { return m_hotTV; }
    const std::shared_ptr<platform::ui::Button>& clearHisButton() const { return m_clearHisButton; }
    const std::shared_ptr<platform::ui::Label>& websiteLabel() const { return m_websiteLabel; }
    const std::shared_ptr<AdvanceSearchViewController>& advancedSearchVC() const {
        return m_advancedSearchVC;
    }
    // The weak pointer is locked on each call, so this returns null once the last owner of that
    // controller lets it go; this controller never keeps it alive.
    std::shared_ptr<ViewController> popView() const { return m_popView.lock(); }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeItem() const { return m_closeItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& advanceSearchItem() const {
        return m_advanceSearchItem;
    }
    const std::shared_ptr<platform::ui::BarButtonItem>& sourceItem() const { return m_sourceItem; }

    // ---- Screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    // This declaration has no override, unlike its neighbours, so it only runs where it is called
    // directly.
    bool shouldAutorotateToInterfaceOrientation(platform::ui::Orientation orientation) const;
    unsigned supportedInterfaceOrientations() const override;

    void initkeysArray();
    // A forward Fisher-Yates shuffle on the platform's 32-bit random source.
    static std::vector<std::string> randomArray(std::vector<std::string> array);
    void addSphereView();
    void buttonPressed(platform::ui::Button& button);
    void addHistags();
    void clearHis();
    void showTagCloud();
    void hideTagCloud();
    void addOrUpdateSiteLabel();

    // History tag view call-backs.
    void tagTapped(const std::string& tag);
    void tagAdded(const std::string& tag);
    void tagRemoved(const std::string& tag);

    // ---- Queries ----
    void getSuggestionKeysIndexStore();
    void handleSwitchSourceInSearch();
    void doSearchAsync(const std::string& text);
    void doSearchByIndexStore(const std::string& text);
    void advanceSearchBySelectedGenres(const std::vector<std::string>& selectedGenres,
                                       const std::vector<std::string>& filteredGenres, int64_t sortIndex,
                                       int64_t statusIndex) override;
    void updateUiAfterSearch();

    // AutoCompleteSearchBarDelegate.
    void autoCompleteSearchBarTextDidChange(AutoCompleteSearchBar& bar, const std::string& text) override;
    void autoCompleteSearchBarCancelButtonClicked(AutoCompleteSearchBar& bar) override;
    void autoCompleteSearchBarSearchButtonClicked(AutoCompleteSearchBar& bar) override;

    // ---- Result list ----
    int numberOfSections(platform::ui::TableView&) override { return 1; }
    int numberOfRows(platform::ui::TableView& table, int section) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    // The label's text with the first case-insensitive occurrence of the search text highlighted.
    void setAttributedText(platform::ui::Label& label, std::optional<std::string_view> txt) const;
    static std::string isOn(const std::optional<bool>& value);

    // ---- Opening a result ----
    void leftButtonClicked(int64_t row, int64_t section) override;
    void rightButtonClicked(int64_t row, int64_t section) override;
    void goToDetailViewControllerWithRowIndex(int64_t index, int64_t section);
    void customBackbutton();

    // ---- Bar buttons ----
    void sourceClicked();
    static platform::ui::Image earchIcon();
    void advanceSearchClicked();
    void closeClicked();

    // The age gate; true when it was shown.
    bool showAgeWarningAlertIfNeeded();
    void showAgeNote();

    // Each call builds a new colour from 0–255 red, green and blue components; for example 255,
    // 248, 250 is close to white.
    static platform::ui::Color lightBackground() { return platform::ui::Color::rgb255(255, 248, 250); }
    static platform::ui::Color highlightColor() { return platform::ui::Color::rgb255(250, 154, 79); }
    static platform::ui::Color linkColor() { return platform::ui::Color::rgb255(49, 153, 211); }

private:
    // The search field's text and background for the appearance in use.
    void setSearchFieldColors(bool afterAppearanceChange);
    platform::ui::Color background() const;
    // The item comes as a pointer, so a half of a cell can be filled while no result is given for
    // it.
    void fillHalf(SearchTableCell& cell, bool left, const SearchItem* item);
    void layoutStartView();
    platform::ui::Rect sphereFrame() const;

    // Holds only what the last search produced; replacing it does not touch m_history or
    // m_searchText.
    std::vector<SearchItem> m_results;
    // Made at construction, so it starts non-null and empty. It is shared rather than copied, so a
    // change made through either holder is seen by both.
    std::shared_ptr<std::vector<std::string>> m_history = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> m_labelARy;
    std::vector<std::string> m_searchKeys;
    std::string m_searchText;
    // Signed 64-bit, while kSiteLabelFormat formats its count with %d.
    int64_t m_mangasCount = 0;
    bool m_keyBoardForceShow = false;
    // Only a flag is kept, so results from a text search and from the advanced search sit in the
    // same m_results vector and are told apart by this value alone.
    bool m_advancedResults = false; // the results come from the advanced search
    std::shared_ptr<AutoCompleteSearchBar> m_searchBar;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::KeywordSphereView> m_sphere;
    std::shared_ptr<platform::ui::TagView> m_tagHisview;
    std::shared_ptr<platform::ui::Label> m_hisTV;
    std::shared_ptr<platform::ui::Label> m_hotTV;
    std::shared_ptr<platform::ui::Button> m_clearHisButton;
    std::shared_ptr<platform::ui::Label> m_websiteLabel;
    std::shared_ptr<AdvanceSearchViewController> m_advancedSearchVC;
    // Weak so that the controller referenced here is owned elsewhere, and popView() yields null
    // after it goes away.
    std::weak_ptr<ViewController> m_popView;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeItem;
    std::shared_ptr<platform::ui::BarButtonItem> m_advanceSearchItem;
    std::shared_ptr<platform::ui::BarButtonItem> m_sourceItem;
    // One token for each of the two observers the controller registers with the notification
    // centre.
    platform::ObserverToken m_switchObserver;
    platform::ObserverToken m_indexBuiltObserver;
};
