#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/SearchItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class DetailJson;
class RelatedMangasDelgate;
namespace platform::ui {
class BarButtonItem;
class GestureRecognizer;
class Label;
} // namespace platform::ui

// Comics related to the one on a detail page: what its readers also read (from its detail document),
// comics of the same title, by the same author, and others whose names begin with its name, from the
// index databases of every website of its language. Built once, while the view loads. Pads show it as a
// popover that closes on a tap outside and hand the chosen comic to the delegate; phones push the
// chosen comic's detail page on the list's own navigation controller.
class RelatedMangasVC final : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    enum class Section { PeopleRead, SameTitle, BySameAuthor, Similar };

    RelatedMangasVC() = default;
    ~RelatedMangasVC() override;

    // Its scene in the main storyboards (and the detail page's segue to it).
    static constexpr const char* kSceneIdentifier = "relatedmanga";
    static constexpr size_t kSimilarLimit = 40;
    static constexpr double kRowHeight = 80;
    static constexpr double kHeaderHeight = 30;
    static constexpr const char* kTitleKey = "relatedMangaTitle";
    static constexpr const char* kCloseKey = "close";
    static constexpr const char* kEmptyKey = "netWorkFailedInfo";
    static constexpr double kEmptyLabelMargin = 16;

    // Inputs, set before the view loads.
    const std::string& relatedMangaName() const { return m_name; }
    void setRelatedMangaName(std::string name) { m_name = std::move(name); }
    const std::string& relatedMangaWebsite() const { return m_website; }
    void setRelatedMangaWebsite(std::string website) { m_website = std::move(website); }
    const std::optional<std::string>& relatedMangaAuthor() const { return m_author; }
    void setRelatedMangaAuthor(std::optional<std::string> author) { m_author = std::move(author); }
    std::shared_ptr<const DetailJson> detailJson() const { return m_detailJson.lock(); }
    void setDetailJson(std::weak_ptr<const DetailJson> json) { m_detailJson = std::move(json); }
    std::shared_ptr<RelatedMangasDelgate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RelatedMangasDelgate> d) { m_delegate = std::move(d); }

    // The lists.
    const std::optional<std::vector<SearchItem>>& peopleReadArray() const { return m_peopleRead; }
    const std::vector<SearchItem>& sameTitleArray() const { return m_sameTitle; }
    const std::vector<SearchItem>& bySameAuthorArray() const { return m_bySameAuthor; }
    const std::vector<SearchItem>& comicsArrayBySearch() const { return m_similar; }
    const std::vector<std::pair<Section, std::vector<SearchItem>>>& listArray() const { return m_listArray; }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& tapBehindGesture() const {
        return m_tapBehindGesture;
    }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    // The "nothing found" label, once shown.
    const std::shared_ptr<platform::ui::Label>& emptyLabel() const { return m_emptyLabel; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    void initPeopleReadArray();
    void doSearchAsync(const std::string& name, const std::optional<std::string>& author);
    void doSearchByIndexStore(const std::string& name, const std::optional<std::string>& author);
    // Takes the comic itself (its name exactly, on its website) out of the list: the first such entry.
    void removeCureentManga(std::vector<SearchItem>& list) const;
    void updateUiAfterSearch();
    std::optional<std::string> headerTitleBySection(int section) const;
    static std::string isOn(const std::optional<bool>& value);

    void closeClicked();
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender);
    void tapBehindDetected(platform::ui::GestureRecognizer& sender);

    // Table.
    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(m_listArray.size()); }
    int numberOfRows(platform::ui::TableView& table, int section) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return kRowHeight; }
    std::optional<std::string> titleForHeader(platform::ui::TableView&, int section) override {
        return headerTitleBySection(section);
    }
    double heightForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

private:
    const SearchItem* itemAt(platform::ui::IndexPath ip) const;
    void placeEmptyLabel();
    platform::ui::Color tableBackground() const;

    std::string m_name;
    std::string m_website;
    std::optional<std::string> m_author;
    std::weak_ptr<const DetailJson> m_detailJson;
    std::weak_ptr<RelatedMangasDelgate> m_delegate;
    std::optional<std::vector<SearchItem>> m_peopleRead;
    std::vector<SearchItem> m_sameTitle;
    std::vector<SearchItem> m_bySameAuthor;
    std::vector<SearchItem> m_similar;
    std::vector<std::pair<Section, std::vector<SearchItem>>> m_listArray;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::GestureRecognizer> m_tapBehindGesture;
    std::weak_ptr<platform::ui::View> m_tapBehindWindow;
    std::shared_ptr<platform::ui::Label> m_emptyLabel;
};
