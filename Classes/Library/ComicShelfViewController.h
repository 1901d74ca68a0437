#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Library/ShelfOrder.h"
#include "Classes/Library/SortPopDelegate.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/ReorderableFlowLayout.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ShareBubbles.h"
#include "platform/ui/ViewController.h"

class ShelfSearchBar;
class ShelfSortSettingVC;
class TouchableUICollectionView;
namespace platform::ui {
class AlertController;
class BarButtonItem;
class Button;
class FlatButton;
class Label;
class RefreshControl;
} // namespace platform::ui

// The favourites tab: a grid of the favourites store's comics in the store's own order, under a
// floating header with the in-shelf search and the sort button. A tile continues reading, its cover
// opens the detail only; a pull checks every favourite for new chapters. A long press on a tile enters
// edit mode, where a tap asks to delete and a drag reorders. Sorts rearrange the store itself.
class ComicShelfViewController final : public platform::ui::ViewController,
                                       public platform::ui::CollectionViewDataSource,
                                       public platform::ui::CollectionViewDelegate,
                                       public platform::ui::SearchBarDelegate,
                                       public platform::ui::ReorderableFlowLayoutDelegate,
                                       public platform::ui::HintOverlayDelegate,
                                       public SortPopDelegate {
public:
    static constexpr const char* kSceneIdentifier = "ComicShelfViewController";
    static constexpr const char* kCollectionViewCellIdentifier = "CollectionViewCellIdentifier";
    static constexpr const char* kCollectionViewHeaderIdentifier = "CollectionViewHeaderIdentifier";
    static constexpr const char* kUpdatedLatestNotification = "updated_latest_in_my_comics";
    static constexpr const char* kGuideMycomicKey = "guideMycomic";
    static constexpr const char* kFavoritesChangedKey = "favoritesChanged";
    static constexpr const char* kSharedAppVersionKey = "shared_app_version";
    static constexpr int kShareAlertTag = 10000;
    // The pull's spinner stops by itself this long after the pull.
    static constexpr double kRefreshTimeout = 6;
    static constexpr double kShareBubbleRadius = 128;

    ComicShelfViewController();
    ~ComicShelfViewController() override;

    // The scene in "Main_iPhone" and "Main_iPad" (the favourites tab's root).
    static void registerScenes();

    // Whether a posting of "updated_latest_in_my_comics" comes from a finished new-chapter check (the
    // check's posting carries an "object"; additions, removals and restores post without one).
    static bool isFinishedCheck(const platform::Notification& notification);

    // Fields.
    bool isEditMode() const { return m_isEditMode; }
    bool stickyUpdates() const { return m_stickyUpdates; }
    const std::shared_ptr<platform::ui::Label>& firstUpdatedLabel() const { return m_firstUpdatedLabel; }
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    const ComicBooksManager::Items& searchResult() const { return m_searchResult; }
    const std::shared_ptr<ShelfSearchBar>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<platform::ui::View>& headerView() const { return m_headerView; }
    const std::string& searText() const { return m_searText; }
    const std::optional<platform::ui::IndexPath>& clickedItemIndexPath() const {
        return m_clickedItemIndexPath;
    }
    const std::shared_ptr<platform::ui::BarButtonItem>& editBarItem() const { return m_editBarItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& continueReadBarItem() const {
        return m_continueReadBarItem;
    }
    const std::shared_ptr<platform::ui::BarButtonItem>& searchBarItem() const { return m_searchBarItem; }
    const std::shared_ptr<platform::ui::Label>& emptyInfoLabel() const { return m_emptyInfoLabel; }
    const std::shared_ptr<platform::ui::FlatButton>& sortSettingBtn() const { return m_sortSettingBtn; }
    // The sort popover while it is shown.
    std::shared_ptr<ShelfSortSettingVC> pop() const;
    const std::shared_ptr<TouchableUICollectionView>& collectionView() const { return m_collectionView; }
    const std::shared_ptr<platform::ui::ReorderableFlowLayout>& layout() const { return m_layout; }
    const std::shared_ptr<platform::ui::RefreshControl>& refreshControl() const { return m_refreshControl; }
    // The delete confirmation or share prompt while it is open (or the last one).
    const std::shared_ptr<platform::ui::AlertController>& alert() const { return m_alert; }

    // Screen.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::Orientation orientation) const;
    void willAnimateRotationToInterfaceOrientation(platform::ui::Orientation orientation);
    void viewWillTransitionToSize(platform::ui::Size size) override;

    void createGridView();
    platform::ui::Size gridCellSize() const;
    platform::ui::Size headerSize() const;
    std::shared_ptr<platform::ui::View> buildHeaderView();
    std::shared_ptr<platform::ui::View> sectionView() const;
    void transparentBgSearchBar(platform::ui::SearchBar& bar);
    void centerHeaderView(platform::ui::Orientation orientation);
    void hideKeyboard();

    void itemClickedByIndex(int64_t index, bool isContinueRead);
    void coverImageViewClicked(platform::ui::Button& sender);
    void goToDetail(bool isContinueRead, const ComicBooksManager::Item& comicItem);
    void continueRead();
    void refreshClickedItem();
    void radiusBackground(platform::ui::Label& label, bool isEnd, bool hasNew);
    void refreshView();
    void latestUpdated(const platform::Notification& notification);
    void showEmptyInfoIfNeeded();
    void showHintIfNeeded();
    void searchClicked();
    void sortSettingBtnClicked();
    void preLoadMoreViewController();

    // Orders.
    void sortFavoritesManga();
    void sortFavMangasByReadTime();
    void initReadTime4FavManager();
    void sortFavMangasByA2Z();
    void sortFavMangasByStickyUpdates();
    void makeUpdatedMangaTop();
    void shelfSortTypeChanged(int type) override;
    void stickySwitchValueChanged(bool on) override;

    // Search and editing.
    void doSearch(const std::string& text);
    void edit(bool fromButton);
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);

    // Share prompt.
    void showShareAlert();
    void showShareButtons();
    void sharePopupTappedBubbleWithType(platform::ui::ShareBubbles& popup,
                                        platform::ui::ShareBubbles::BubbleType type);
    void showShareSheet(const std::string& serviceType);
    // The share bubbles while shown (or the last ones).
    const std::shared_ptr<platform::ui::ShareBubbles>& shareBubbles() const { return m_shareBubbles; }
    // The version a completed share silences the prompt for.
    static std::string currentAppVersion();
    static constexpr const char* kAppStoreLink = "https://inkshelf.app/";
    static constexpr const char* kShareImageName = "logo.png";

    // What a pull starts; the new-chapter check of the application unless a test hands in another.
    void setRefreshStarter(std::function<void()> starter);

    // Collection.
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::CollectionReusableView>
    viewForSupplementaryElement(platform::ui::CollectionView&, const std::string& kind,
                                platform::ui::IndexPath) override;
    void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    void didHighlightItem(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    void didUnhighlightItem(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  platform::ui::IndexPath) override;
    std::optional<platform::ui::EdgeInsets> insetForSection(platform::ui::CollectionView&, int) override;
    std::optional<double> minimumInteritemSpacingForSection(platform::ui::CollectionView&, int) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, int) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    // Search bar.
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;

    // Reordering.
    bool canMoveItem(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    bool canMoveItemTo(platform::ui::CollectionView&, platform::ui::IndexPath,
                       platform::ui::IndexPath) override;
    void willMoveItem(platform::ui::CollectionView&, platform::ui::IndexPath from,
                      platform::ui::IndexPath to) override;
    void didBeginDragging(platform::ui::CollectionView&, platform::ui::IndexPath) override;

    // Hint.
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay&, int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay&) override;

private:
    std::shared_ptr<ComicBooksManager> store() const;
    ComicBooksManager::Item itemForRow(int64_t row) const;
    // Runs an order over a copy of the store's list and puts the result back under the store's lock.
    template <class F> void rearrangeStore(F&& order);
    void deleteConfirmed(const ShelfOrder::Identity& identity, int64_t gridPosition);
    void layoutSearchFieldBackground();
    platform::ui::Color shelfBackground() const;

    bool m_isEditMode = false;
    bool m_stickyUpdates = true;
    std::shared_ptr<platform::ui::Label> m_firstUpdatedLabel;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    bool m_hintShown = false;
    ComicBooksManager::Items m_searchResult;
    std::shared_ptr<ShelfSearchBar> m_searchBar;
    std::shared_ptr<platform::ui::View> m_headerView;
    std::string m_searText;
    std::optional<platform::ui::IndexPath> m_clickedItemIndexPath;
    std::shared_ptr<platform::ui::BarButtonItem> m_editBarItem, m_continueReadBarItem, m_searchBarItem;
    std::shared_ptr<platform::ui::Label> m_emptyInfoLabel;
    std::shared_ptr<platform::ui::FlatButton> m_sortSettingBtn;
    std::weak_ptr<ShelfSortSettingVC> m_pop;
    std::weak_ptr<platform::ui::ViewController> m_popContainer;
    std::shared_ptr<TouchableUICollectionView> m_collectionView;
    std::shared_ptr<platform::ui::ReorderableFlowLayout> m_layout;
    std::shared_ptr<platform::ui::RefreshControl> m_refreshControl;
    std::shared_ptr<platform::ui::AlertController> m_alert;
    // The comic each open delete confirmation names, by alert.
    std::optional<ShelfOrder::Identity> m_pendingDelete;
    std::shared_ptr<platform::ui::ShareBubbles> m_shareBubbles;
    std::function<void()> m_refreshStarter;
    platform::ObserverToken m_latestObserver;
};
