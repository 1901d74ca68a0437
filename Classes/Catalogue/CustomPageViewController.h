#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Catalogue/Tag.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/PageMenuController.h"
#include "platform/ui/Timer.h"

class MMRightSideDrawer;

// The Home tab: one page per tag, the website's recommended tags followed by the user's favourite
// tags, each page a tag feed. Its bar opens the website list, the search screen and the tag drawer
// (in a popover). It follows website switches and rebuilds its tabs when the drawer's favourites
// changed.
class CustomPageViewController : public platform::ui::PageMenuController,
                                 public platform::ui::HintOverlayDelegate {
public:
    static constexpr const char* kSceneIdentifier = "CustomPageViewController";
    static constexpr const char* kSearchSceneIdentifier = "searchvc";
    static constexpr const char* kGuideSourcesKey = "guideSources";
    static constexpr const char* kGuideTextKey = "guide_sources";
    static constexpr const char* kTitleKey = "recentComics";
    static constexpr double kPollInterval = 0.5;
    static constexpr double kChangeUIDelay = 0.5;

    // The Home and Topics scenes in both main storyboards.
    static void registerScenes();

    CustomPageViewController();

    // The tabs of the shared tag list and the stored favourites; remembers the favourites it used.
    std::vector<Tag> makeTagsArray();
    void refresh();
    void handleSwitchSource();
    void searchClicked();
    void tagsClicked();
    void sourceClicked();
    void showGuidIfNeeded();
    void changeUI();
    // The drawer's popover went away: store its favourites and rebuild the tabs when they changed.
    void popoverDidDismiss();

    const std::vector<Tag>& tagsArray() const { return m_tagsArray; }
    const std::optional<std::vector<int64_t>>& oldFavoriteTagIndexes() const {
        return m_oldFavoriteTagIndexes;
    }
    const std::shared_ptr<MMRightSideDrawer>& tagsVC() const { return m_tagsVC; }
    bool isPopoverShown() const { return !m_popView.expired(); }
    bool datachanged() const { return m_datachanged; }
    bool isPolling() const { return m_dataCheckTimer && m_dataCheckTimer->isValid(); }
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    const std::shared_ptr<platform::ui::BarButtonItem>& searchItem() const { return m_searchItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& tagsItem() const { return m_tagsItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& sourceItem() const { return m_sourceItem; }

    // Page menu.
    int pageCount() override { return static_cast<int>(m_tagsArray.size()); }
    std::string pageTitle(int index) override;
    std::shared_ptr<platform::ui::ViewController> makePage(int index) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;

    // Hint overlay.
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay&, int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay&) override;

private:
    void applyStyle();
    void startPolling();

    std::vector<Tag> m_tagsArray;
    std::optional<std::vector<int64_t>> m_oldFavoriteTagIndexes;
    std::shared_ptr<platform::ui::BarButtonItem> m_searchItem, m_tagsItem, m_sourceItem;
    std::weak_ptr<platform::ui::ViewController> m_popView;
    std::shared_ptr<MMRightSideDrawer> m_tagsVC;
    std::shared_ptr<platform::ui::Timer> m_dataCheckTimer, m_changeUITimer;
    bool m_datachanged = false;
    bool m_guideCreated = false;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    platform::ObserverToken m_switchObserver;
};
