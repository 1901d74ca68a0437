/*
 * Runs the Home tab as a page menu whose tabs are the shared recommended tags followed by the
 * stored favourite tags. makeTagsArray alone builds the tab list, and it also records which
 * favourite positions it used. refresh rebuilds from it, and when the list is empty at load a
 * repeating timer calls refresh until tags arrive. A website switch refreshes at once on a pad and
 * waits for the next viewWillAppear on a phone. The tag drawer is created once and reused, and its
 * dismissal saves its favourites and rebuilds the tabs only when they differ from the recorded
 * ones.
 */
#include "Classes/Catalogue/CustomPageViewController.h"

#include <algorithm>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/ComicTagViewController.h"
#include "Classes/Catalogue/MMRightSideDrawer.h"
#include "Classes/Catalogue/RecommendCatsVC.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {
constexpr double kBarGlyphSide = 22;
constexpr double kSpotlightMaxRadius = 100;

// Missing storage gives nullopt, while a stored empty array gives an empty vector; entries that
// are not integers are skipped. The difference matters in popoverDidDismiss: with nothing stored
// and an empty drawer, the saved {} differs from nullopt and the tabs are rebuilt once.
std::optional<std::vector<int64_t>> positionsOf(const std::optional<platform::Value::Array>& stored) {
    if (!stored) return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& v : *stored)
        if (auto i = v.asInteger()) out.push_back(*i);
    return out;
}

Image barGlyph(const char* name, const char* fallback) {
    // The icon-font glyph is 22 points square and white; when the font yields no image, the image
    // of the fallback name is used instead.
    return IconFont::image(name, kBarGlyphSide, Color::white(1), {kBarGlyphSide, kBarGlyphSide})
        .value_or(Image::named(fallback));
}
} // namespace

void CustomPageViewController::registerScenes() {
    // Both storyboards get the same factory, so instantiating the scene from either one yields
    // this class.
    for (const char* board : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(board, kSceneIdentifier,
                                  [] { return std::make_shared<CustomPageViewController>(); });
    RecommendCatsVC::registerScenes();
}

CustomPageViewController::CustomPageViewController() {
    // Style comes first; the tag list may still be empty here if the shared tag data is not loaded
    // yet, which viewDidLoad answers by polling.
    applyStyle();
    m_tagsArray = makeTagsArray();
}

void CustomPageViewController::applyStyle() {
    const bool pad = Device::current().isPad();
    PageMenuStyle style;
    style.itemWidth = pad ? 120 : 110;
    style.selectedFont = Font::system(pad ? 17 : 16);
    style.normalFont = Font::system(pad ? 15 : 14);
    style.selectedColor = Color::rgb255(228, 45, 88);
    style.menuHeight = pad ? 40 : 33;
    // The light palette's white(0.4) for normal titles is the marker that changeUI reads back to
    // tell which palette is applied.
    if (DarkModel::isDarkMode()) {
        style.normalColor = Color::system(SystemColor::Label);
        style.menuBackground = Color::system(SystemColor::SecondarySystemBackground);
    } else {
        style.normalColor = Color::white(0.4);
        style.menuBackground = Color::white(1);
    }
    setStyle(style);
}

// Recommended tags come first in their own order, then stored favourite positions that fall inside
// the all-tags list. With 3 recommendations, 50 tags and stored favourites [5, 99], the result has
// 4 tabs. Position 99 is skipped but stays in m_oldFavoriteTagIndexes, which is recorded even when
// the shared data is null.
std::vector<Tag> CustomPageViewController::makeTagsArray() {
    std::vector<Tag> tags;
    auto shared = AppDelegate::sharedTagJson();
    if (shared)
        for (int64_t i = 0; i < shared->countOfRecommends(); ++i)
            tags.push_back({shared->tagNameOfRecommendsByIndex(i), shared->tagJLinkOfRecommendsByIndex(i)});
    m_oldFavoriteTagIndexes = positionsOf(StaticParameters::getFavoriteTagsInUse());
    if (shared && m_oldFavoriteTagIndexes)
        for (int64_t p : *m_oldFavoriteTagIndexes)
            if (p >= 0 && p < shared->countOfAllTags())
                tags.push_back({shared->tagNameOfAlltagsByIndex(p), shared->tagJLinkOfAlltagsByIndex(p)});
    return tags;
}

std::string CustomPageViewController::pageTitle(int index) {
    // Out-of-range indexes and tags without a name give an empty title.
    if (index < 0 || index >= pageCount()) return {};
    return m_tagsArray[static_cast<size_t>(index)].tagName.value_or("");
}

std::shared_ptr<ViewController> CustomPageViewController::makePage(int index) {
    // Out-of-range indexes give no page; tabs open feeds with isFromTagsList false, unlike feeds
    // opened from the drawer.
    if (index < 0 || index >= pageCount()) return nullptr;
    auto feed = std::make_shared<ComicTagViewController>();
    feed->setTagName(m_tagsArray[static_cast<size_t>(index)].tagName);
    feed->setTagEntryUrl(m_tagsArray[static_cast<size_t>(index)].tagEntryUrl);
    feed->setIsFromTagsList(false);
    return feed;
}

void CustomPageViewController::viewDidLoad() {
    PageMenuController::viewDidLoad();
    setTitle(platform::localizedString(kTitleKey));
    // Closures hold only a weak pointer, so the bar items, observer and timers never keep the
    // controller alive; self() yields null once it is gone.
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    auto self = [weakSelf] { return std::static_pointer_cast<CustomPageViewController>(weakSelf.lock()); };
    m_searchItem = BarButtonItem::withImage(barGlyph("ion-search", "search"), BarButtonStyle::Plain,
                                            "searchClicked:", [self](BarButtonItem&) {
                                                if (auto s = self()) s->searchClicked();
                                            });
    m_tagsItem = BarButtonItem::withImage(barGlyph("ion-pricetags", "tags"), BarButtonStyle::Plain,
                                          "tagsClicked:", [self](BarButtonItem&) {
                                              if (auto s = self()) s->tagsClicked();
                                          });
    m_sourceItem = BarButtonItem::withImage(barGlyph("ion-earth", "earth"), BarButtonStyle::Plain,
                                            "sourceClicked:", [self](BarButtonItem&) {
                                                if (auto s = self()) s->sourceClicked();
                                            });
    // Search sits before tags on the right, and the website switcher takes the left.
    navigationItem().setRightBarButtonItems({m_searchItem, m_tagsItem});
    navigationItem().setLeftBarButtonItem(m_sourceItem);

    m_switchObserver = platform::NotificationCenter::defaultCenter().addObserver(
        SourceSwitcherViewController::kSwitchWebsiteNotification, [weakSelf](const platform::Notification&) {
            // Posted from the worker that switches websites; the tabs live on the main thread.
            platform::dispatchMain([weakSelf] {
                if (auto s = std::static_pointer_cast<CustomPageViewController>(weakSelf.lock()))
                    s->handleSwitchSource();
            });
        });
    // Polling starts only when no tags were available at load; refresh stops it once they arrive.
    if (m_tagsArray.empty()) startPolling();
}

void CustomPageViewController::startPolling() {
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // Repeats every kPollInterval seconds (0.5); fire runs the first check immediately instead of
    // half a second later.
    m_dataCheckTimer = Timer::scheduled(kPollInterval, true, weakSelf, [weakSelf] {
        if (auto s = std::static_pointer_cast<CustomPageViewController>(weakSelf.lock())) s->refresh();
    });
    m_dataCheckTimer->fire();
}

void CustomPageViewController::refresh() {
    m_tagsArray = makeTagsArray();
    // An empty list leaves the timer running, so polling tries again on the next tick.
    if (m_tagsArray.empty()) return;
    // Going back to the first page before reload keeps the selection inside the new, possibly
    // shorter, tab list.
    if (selectedIndex() != 0) selectPage(0);
    reload();
    // Reached only with a non-empty list, so any polling ends at its first success.
    if (m_dataCheckTimer) m_dataCheckTimer->invalidate();
    m_dataCheckTimer.reset();
}

void CustomPageViewController::handleSwitchSource() {
    // A phone only marks the change for viewWillAppear to pick up; a pad refreshes at once and
    // clears the mark.
    m_datachanged = true;
    if (Device::current().isPad()) {
        refresh();
        m_datachanged = false;
    }
}

void CustomPageViewController::viewWillAppear(bool animated) {
    PageMenuController::viewWillAppear(animated);
    // Consumes the mark left by handleSwitchSource on a phone, so the tabs rebuild when the Home
    // tab shows again.
    if (m_datachanged) {
        refresh();
        m_datachanged = false;
    }
}

void CustomPageViewController::viewDidAppear(bool animated) {
    PageMenuController::viewDidAppear(animated);
    showGuidIfNeeded();
}

bool CustomPageViewController::shouldAutorotate() const {
    // A phone may rotate only while already in landscape, which lets it turn back to portrait but
    // not leave portrait.
    return Device::current().isPad() || isLandscape(Screen::main().interfaceOrientation());
}

void CustomPageViewController::viewDidLayoutSubviews() {
    PageMenuController::viewDidLayoutSubviews();
    // Only while the guide overlay exists; hintOverlayDidClose clears it.
    if (m_hint) m_hint->fitHost();
}

void CustomPageViewController::viewWillTransitionToSize(Size size) {
    PageMenuController::viewWillTransitionToSize(size);
    // A size change closes the drawer's popover without animation. Calling popoverDidDismiss here
    // clears m_popView and applies any favourite changes.
    if (auto popover = m_popView.lock()) {
        popover->dismissViewController(false);
        // A dismissal the person did not ask for still keeps the drawer's changes.
        popoverDidDismiss();
    }
}

void CustomPageViewController::searchClicked() {
    auto* tabs = tabBarController();
    if (!tabs) return;
    // Prefers the tab controller's storyboard, else the main one; each missing piece ends the
    // action silently.
    auto storyboard = tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(kSearchSceneIdentifier)) return;
    auto search = storyboard->instantiateViewController(kSearchSceneIdentifier);
    if (!search) return;
    auto navigation = std::make_shared<NavigationController>(search);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // Presented from the tab controller, full screen and without animation.
    tabs->presentViewController(navigation, false);
}

void CustomPageViewController::sourceClicked() {
    const bool pad = Device::current().isPad();
    // Pads use their own storyboard and scene and get a form sheet; phones get a full-screen list.
    auto storyboard = Storyboard::named(pad ? SourceSwitcherViewController::kPadStoryboard
                                            : SourceSwitcherViewController::kPhoneStoryboard);
    if (!storyboard) return;
    auto list =
        storyboard->instantiateViewController(pad ? SourceSwitcherViewController::kPadSceneIdentifier
                                                  : SourceSwitcherViewController::kPhoneSceneIdentifier);
    if (!list) return;
    // The flag is set only when the scene really is a SourceSwitcherViewController.
    if (auto* switcher = dynamic_cast<SourceSwitcherViewController*>(list.get()))
        switcher->setIsFromSearchVC(false);
    auto navigation = std::make_shared<NavigationController>(list);
    navigation->setModalPresentationStyle(pad ? ModalPresentationStyle::FormSheet
                                              : ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
}

void CustomPageViewController::tagsClicked() {
    // A second tap while the popover is up does nothing.
    if (isPopoverShown()) return;
    // Created once and reused, so the drawer's loaded table and favourites persist across
    // popovers; the tab controller lets it present tag feeds.
    if (!m_tagsVC) {
        m_tagsVC = std::make_shared<MMRightSideDrawer>();
        if (auto* tabs = tabBarController()) m_tagsVC->setTabController(tabs->shared_from_this());
    }
    // The drawer's view alone, without a bar.
    auto container = m_tagsVC;
    container->setPreferredContentSize(MMRightSideDrawer::popViewSize());
    container->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto& popover = container->popoverPresentation();
    popover.barButtonItem = m_tagsItem;
    // Stays a popover on phones instead of adapting to another presentation.
    popover.keepsPopoverOnPhone = true;
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // The callback holds the controller weakly, so a drawer that outlives it does not keep it
    // alive.
    popover.didDismiss = [weakSelf] {
        if (auto s = std::static_pointer_cast<CustomPageViewController>(weakSelf.lock()))
            s->popoverDidDismiss();
    };
    presentViewController(container, true);
    // m_popView is set only if the presentation took effect; otherwise isPopoverShown stays false
    // and the next tap tries again.
    if (container->presentingViewController()) m_popView = container;
}

void CustomPageViewController::popoverDidDismiss() {
    m_popView.reset();
    // A drawer whose view never loaded holds no favourites to save.
    if (!m_tagsVC || !m_tagsVC->isViewLoaded()) return;
    // saveFavoriteTags writes the drawer's positions to storage and returns them. makeTagsArray
    // then rereads storage and records the new positions, so the next comparison is against these.
    const auto saved = positionsOf(m_tagsVC->saveFavoriteTags());
    if (saved == m_oldFavoriteTagIndexes) return;
    m_tagsArray = makeTagsArray();
    // First page before reload, as in refresh.
    selectPage(0);
    reload();
}

void CustomPageViewController::showGuidIfNeeded() {
    // m_guideCreated stops a second overlay within this controller; the stored preference stops it
    // across launches.
    if (m_guideCreated) return;
    auto& preferences = platform::Preferences::standard();
    if (preferences.boolForKey(kGuideSourcesKey)) return;
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // Configurations marked as not manga never show the guide.
    if (configuration && configuration->isNotManga()) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    m_guideCreated = true;
    // The bar's buttons are in place before the overlay asks where the source button is.
    navigation->view()->layoutIfNeeded();
    m_hint = HintOverlay::show(*navigation->view(), {platform::localizedString(kGuideTextKey)},
                               sharedAs<HintOverlayDelegate>());
    // The preference is stored as soon as the overlay shows, so the guide appears once whether or
    // not it is closed.
    preferences.setBool(kGuideSourcesKey, true);
    preferences.synchronize();
}

// Gives one spotlight whatever the step index, or none without a source button view. Its first two
// fields are the button's centre in overlay coordinates, not a corner, and its width is capped at
// kSpotlightMaxRadius. A 44 by 44 button at (8, 20) gives {30, 42, 44, 44}; a 150-wide button gets
// width 100.
std::vector<Rect> CustomPageViewController::hintOverlaySpotlights(HintOverlay& overlay, int) {
    auto button = m_sourceItem ? m_sourceItem->view() : nullptr;
    if (!button) return {};
    const Rect frame = button->convertRectTo(button->bounds(), &overlay);
    return {Rect{frame.midX(), frame.midY(), std::min(frame.width(), kSpotlightMaxRadius), frame.height()}};
}

void CustomPageViewController::hintOverlayDidClose(HintOverlay&) {
    // Dropping the overlay stops viewDidLayoutSubviews from refitting it.
    m_hint.reset();
}

void CustomPageViewController::traitCollectionDidChange() {
    PageMenuController::traitCollectionDidChange();
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // Each trait change schedules a one-shot check after kChangeUIDelay seconds; changeUI compares
    // before acting, so repeated checks do no extra work.
    m_changeUITimer = Timer::scheduled(kChangeUIDelay, false, weakSelf, [weakSelf] {
        if (auto s = std::static_pointer_cast<CustomPageViewController>(weakSelf.lock())) s->changeUI();
    });
}

void CustomPageViewController::changeUI() {
    const bool dark = DarkModel::isDarkMode();
    // showsLightGrey means the light palette is applied. The method returns when palette and mode
    // already agree (dark without grey, or light with grey). It restyles only on a mismatch, such
    // as dark mode with the grey titles still shown.
    const bool showsLightGrey = style().normalColor == Color::white(0.4);
    if (dark != showsLightGrey) return;
    applyStyle();
    reload();
}
