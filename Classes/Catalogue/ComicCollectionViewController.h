#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ViewController.h"

class ComicItemView;
class TouchableUICollectionView;

// The screen behind the catalogue's cover grids: a one-section grid of cover tiles sized per device
// class, with pull-to-refresh, filled from the template operations a subclass answers, opening the
// comic detail screen on a tap. Subclasses load their data in loadDataFromCache / loadDataFromInternet
// and call refreshGridView whenever it changed.
class ComicCollectionViewController : public platform::ui::ViewController,
                                      public platform::ui::CollectionViewDataSource,
                                      public platform::ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CollectionViewCellIdentifier";
    static constexpr const char* kHeaderIdentifier = "CollectionViewHeaderIdentifier";
    static constexpr const char* kPullToRefreshKey = "Pull to refresh...";
    static constexpr const char* kRefreshingKey = "refreshing";

    ComicCollectionViewController() = default;

    // The root view keeps the grid at its own size (rotation, containers).
    void loadView() override;
    void viewDidLoad() override;
    void traitCollectionDidChange() override;

    virtual void initModel();
    virtual void initNavigation();
    virtual void createGridView();
    virtual void addPullToRefresh();
    void refreshView();
    void refreshGridView();

    // Template operations.
    virtual std::optional<std::string> comicCoverUrl(int64_t row);
    virtual std::optional<std::string> comicName(int64_t row);
    virtual std::optional<std::string> comicLatestVol(int64_t row);
    virtual std::optional<std::string> comicDetailJsonUrl(int64_t row);
    virtual bool comicIsOn(int64_t row);
    virtual int64_t comicItemsNumber();
    virtual void loadDataFromCache() {}
    virtual void loadDataFromInternet() {}
    virtual platform::ui::Size headerSize();
    platform::ui::Size gridCellSize();

    const std::shared_ptr<TouchableUICollectionView>& gridView() const { return m_gridView; }
    const std::string& CollectionViewCellIdentifier() const { return m_cellIdentifier; }
    const std::string& CollectionViewHeaderIdentifier() const { return m_headerIdentifier; }
    std::shared_ptr<platform::ui::RefreshControl> refreshControl() const { return m_refreshControl.lock(); }

    // Collection answers.
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;
    void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    void didHighlightItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    void didUnhighlightItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  platform::ui::IndexPath) override;
    std::optional<platform::ui::EdgeInsets> insetForSection(platform::ui::CollectionView&, int) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, int) override;

    // The storyboard screens open others from: the tab bar controller's, else the device's.
    std::shared_ptr<platform::ui::Storyboard> applicationStoryboard() const;
    // The tile of a dequeued cell, built (centred on the cell) when the cell has none yet.
    std::shared_ptr<ComicItemView> tileOfCell(platform::ui::CollectionViewCell& cell,
                                              const std::optional<std::string>& cover,
                                              const std::optional<std::string>& name,
                                              const std::optional<std::string>& latest);

protected:
    std::shared_ptr<TouchableUICollectionView> m_gridView;
    std::string m_cellIdentifier, m_headerIdentifier;
    std::weak_ptr<platform::ui::RefreshControl> m_refreshControl;
};
