#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Catalogue/ComicCollectionViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"

class CoverPageJson;

// The paged comic feed of one tag: the first page from the tag's entry link, each further page from the
// link the previous page names, appended, until a page names "end". A page counts only when it arrives
// whole (2xx, inflating to a page with a "mangas" array); only such a page is cached and shown, and any
// other answer falls back to the cached copy. A first-page load (start-up, pull-to-refresh) supersedes
// page loads still on their way, whose answers are then dropped.
class ComicTagViewController : public ComicCollectionViewController {
public:
    static constexpr const char* kEndOfFeed = "end";
    static constexpr const char* kNoMoreDataKey = "noMoreData";
    static constexpr const char* kNotLoadMoreKey = "notLoadMore";
    static constexpr double kToastDuration = 1.5;

    ComicTagViewController() = default;

    void setTagName(std::optional<std::string> name) { m_tagName = std::move(name); }
    const std::optional<std::string>& tagName() const { return m_tagName; }
    void setTagEntryUrl(std::optional<std::string> url) { m_tagEntryUrl = std::move(url); }
    const std::optional<std::string>& tagEntryUrl() const { return m_tagEntryUrl; }
    void setIsFromTagsList(bool fromList) { m_isFromTagsList = fromList; }
    bool isFromTagsList() const { return m_isFromTagsList; }
    const std::shared_ptr<CoverPageJson>& jsonData() const { return m_jsonData; }
    const std::optional<std::string>& nextPageJLink() const { return m_nextPageJLink; }
    int64_t comicPageIndex() const { return m_comicPageIndex; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& spinner() const { return m_spinner; }
    bool isLoading() const { return m_loadingPage.has_value(); }

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;

    void loadDataByPageIndex(int64_t pageIndex);
    // Takes one page's decompressed bytes into the screen.
    void handlePageData(std::shared_ptr<CoverPageJson> page, int64_t pageIndex);
    void closeClicked();

    std::optional<std::string> comicCoverUrl(int64_t row) override;
    std::optional<std::string> comicName(int64_t row) override;
    std::optional<std::string> comicLatestVol(int64_t row) override;
    std::optional<std::string> comicDetailJsonUrl(int64_t row) override;
    bool comicIsOn(int64_t row) override;
    int64_t comicItemsNumber() override;
    void loadDataFromInternet() override;
    // Covers go out with the website in use's cover Referer, which other screens (topics, search)
    // change for their own covers.
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                  platform::ui::IndexPath ip) override;

    // The feed page that bytes as downloaded (gzip) hold: inflated, a JSON object with a "mangas" array;
    // null when they hold none.
    static std::shared_ptr<CoverPageJson> validPage(const std::string& downloaded);

private:
    void showSpinner();
    void removeSpinner();
    void toast(const char* key);
    // The cached copy of a page's link when it holds a feed page (read off the main thread).
    static std::shared_ptr<CoverPageJson> cachedPage(const std::string& link);
    void pageFailed(std::shared_ptr<CoverPageJson> cached, int64_t pageIndex);

    std::optional<std::string> m_tagName, m_tagEntryUrl;
    bool m_isFromTagsList = false;
    std::shared_ptr<CoverPageJson> m_jsonData;
    std::optional<std::string> m_nextPageJLink;
    int64_t m_comicPageIndex = 0;
    std::shared_ptr<platform::ui::ActivityIndicator> m_spinner;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeItem;
    // The page of the load on its way, and the generation it belongs to: a first-page load starts a new
    // generation, and answers of older ones are dropped.
    std::optional<int64_t> m_loadingPage;
    uint64_t m_generation = 0;
};
