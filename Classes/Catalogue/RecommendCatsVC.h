#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Catalogue/ComicCollectionViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class RecommendCatJson;

// The recommended topics of the website in use's language (the Topics tab): one section per topic with
// a coloured title, a more button and one row of the topic's first covers. Cached topics show at once;
// a download replaces them (and the cache) only when it holds at least one topic.
class RecommendCatsVC : public ComicCollectionViewController {
public:
    static constexpr const char* kSceneIdentifier = "RecommendCatsVC";
    static constexpr const char* kSearchSceneIdentifier = "searchvc";
    static constexpr const char* kTitle = "推荐专题";
    static constexpr const char* kMoreText = "更多 ";
    static constexpr double kHeaderHeight = 28;

    // The scene in both main storyboards.
    static void registerScenes();

    RecommendCatsVC() = default;

    void viewDidLoad() override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    bool shouldAutorotate() const override;

    const std::optional<std::string>& recommendCatJsonUrl() const { return m_recommendCatJsonUrl; }
    const std::shared_ptr<RecommendCatJson>& catJson() const { return m_catJson; }
    void setCatJson(std::shared_ptr<RecommendCatJson> json) { m_catJson = std::move(json); }
    const std::shared_ptr<platform::ui::ActivityIndicator>& spinner() const { return m_spinner; }

    void searchClicked();
    void moreCatClicked(int section);
    void gotoDetailVC(const nlohmann::json& comic);
    // Fills a cell's tile from a topic comic; no comic leaves the tile blank.
    std::shared_ptr<platform::ui::CollectionViewCell> customCell(platform::ui::CollectionView& collection,
                                                                 const nlohmann::json* comic,
                                                                 platform::ui::IndexPath ip);
    std::shared_ptr<platform::ui::View> headerView();
    static void setCatLabel(platform::ui::Label& label, const std::string& title,
                            const platform::ui::Color& colour);
    static void attribution(platform::ui::Button& button);
    static platform::ui::Color sectionColour(int section);

    void loadDataFromCache() override;
    void loadDataFromInternet() override;
    platform::ui::Size headerSize() override;

    int numberOfSections(platform::ui::CollectionView&) override;
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;
    std::shared_ptr<platform::ui::CollectionReusableView>
    viewForSupplementaryElement(platform::ui::CollectionView&, const std::string& kind,
                                platform::ui::IndexPath ip) override;
    void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, int) override;

    // The Referer of a topic comic's cover: its own website's (hosts check it), else the website in use's.
    static std::optional<std::string> coverReferer(const std::optional<std::string>& website);

protected:
    const RecommendCatJson& reader();

    std::optional<std::string> m_recommendCatJsonUrl;
    std::shared_ptr<RecommendCatJson> m_catJson;
    std::shared_ptr<platform::ui::ActivityIndicator> m_spinner;
    std::shared_ptr<platform::ui::BarButtonItem> m_searchItem;
};

// All comics of one topic, opened by the topic's more button.
class CatDetailVC : public RecommendCatsVC {
public:
    CatDetailVC() = default;

    void setCatName(std::optional<std::string> name) { m_catName = std::move(name); }
    const std::optional<std::string>& catName() const { return m_catName; }
    void setCoverArray(nlohmann::json covers) { m_coverArray = std::move(covers); }
    const nlohmann::json& coverArray() const { return m_coverArray; }

    void viewDidLoad() override;
    platform::ui::Size headerSize() override { return {0, 0}; }

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;
    std::shared_ptr<platform::ui::CollectionReusableView>
    viewForSupplementaryElement(platform::ui::CollectionView&, const std::string&,
                                platform::ui::IndexPath) override {
        return nullptr;
    }
    void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, int) override {
        return platform::ui::Size{0, 0};
    }

private:
    std::optional<std::string> m_catName;
    nlohmann::json m_coverArray = nlohmann::json::array();
};
