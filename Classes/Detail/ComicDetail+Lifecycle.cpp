// The detail screen's shell: load, layout, appearance, rotation, gestures, dark mode, the age gate, the
// more menu with sharing and the report mail, related comics and bookmarks.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>
#include <cmath>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/AgeGate.h"
#include "Classes/Catalogue/RelatedMangasVC.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Library/SenderEmailPicker.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Reader/BookMarkListOpening.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ServiceSettings.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VerticalScrollBar.h"

using namespace platform::ui;

namespace {

// The action sheet adds this entry first, so it comes back as index 0 in
// actionSheetDidDismissWithButtonIndex; the report entry below is index 1 and the cancel button
// index 2, which does nothing.
constexpr const char* kShareEntry = "Share this manga";
constexpr const char* kReportEntry = "Report this manga";
constexpr const char* kReportSubjectKey = "reportEmailTitle1";
// viewDidAppear adds the vertical scroll bar only in full chapter name mode and only when
// countOfVols() reaches this count, so 59 chapters get no bar and 60 do.
constexpr int kScrollBarMinimumChapters = 60;

// Wraps f so that it runs only while the screen is still alive, and drops whatever arguments the
// caller passes. The closure holds only a weak pointer, so a queued block or a gesture does not
// keep the screen alive. The cast assumes weakSelf was taken from a ComicDetail.
template <class F> auto bindSelf(const std::weak_ptr<ViewController>& weakSelf, F f) {
    return [weakSelf, f](auto&&...) {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) f(*self);
    };
}

} // namespace

std::string ComicDetail::supportAddress() {
    return SupportAddress::value();
}

std::string ComicDetail::storePageLink() {
    // Falls back to the built-in store link when the service settings hold no value for the key.
    return platform::ServiceSettings::value(kStoreLinkSetting).value_or(kDefaultStoreLink);
}

// ---- Layout and appearance ---------------------------------------------------------------------------

void ComicDetail::viewWillLayoutSubviews() {
    // The header and the grid are each built once, on the first layout pass; later passes only
    // re-apply the two keep steps below.
    if (!m_comicInfoContentView) createComicIntroContentView();
    if (!m_gridView) {
        createGridView();
        // The bars' insets were worked out before the grid existed.
        if (auto* navigation = navigationController()) navigation->adjustScrollViewInsets();
        // Scrolls to the top only after the insets are recomputed, because the minimum offset
        // depends on them.
        m_gridView->setContentOffset(m_gridView->minimumContentOffset());
    }
    // The grid's top is fixed before the tab bar step, which then shortens the grid from the
    // bottom by the tab bar's change.
    keepGridBelowStatusBar();
    keepToolbarsAboveTabBar();
}

// The grid scrolls under the see-through navigation bar but never on under the status bar above it: its
// top edge stays at the status bar's bottom (while the status bar shows), and its content is cut there.
void ComicDetail::keepGridBelowStatusBar() {
    auto own = viewIfLoaded();
    if (!m_gridView || !own || !own->window()) return;
    // The view's top in window coordinates, because a null target converts to the window.
    const double ownTop = own->convertRectTo(own->bounds(), nullptr).y();
    // With a 20-point status bar and the view starting at 0, top is 20. If the view starts at 64,
    // below the navigation bar, top is max(0, 20 - 64) = 0 and the grid is left at its own top.
    const double top = std::max(0.0, Application::shared().statusBarHeight() - ownTop);
    Rect frame = m_gridView->frame();
    // Ignores changes under half a point; each setFrame lays the view out again, so this stops
    // repeated passes from moving the grid by rounding noise.
    if (std::abs(frame.y() - top) < 0.5) return;
    // Keeps the bottom edge in place. A frame at y 0 with height 700 ends at 700; with top 20 it
    // becomes y 20, height 680.
    const double bottom = frame.maxY();
    frame.origin.y = top;
    frame.size.height = std::max(0.0, bottom - top);
    m_gridView->setFrame(frame);
    if (auto* navigation = navigationController()) navigation->adjustScrollViewInsets();
}

// Where the tab bar stays under this page, the toolbars are laid out above it, and the grid and its scroll
// bar end there: a button under the tab bar could never be reached.
void ComicDetail::keepToolbarsAboveTabBar() {
    auto own = viewIfLoaded();
    if (!own || !m_toolBar) return;
    // How many points of this view's bottom the tab bar hides. It stays 0 when there is no tab bar
    // controller, the bar is hidden, or the bar sits in another window.
    double cover = 0;
    if (auto* tabs = tabBarController(); tabs && own->window()) {
        const TabBar& bar = tabs->tabBar();
        if (!bar.isHidden() && bar.superview() && bar.window() == own->window()) {
            const double top = bar.superview()->convertRectTo(bar.frame(), own.get()).y();
            // With a view 800 points tall and the bar's top at 751 in this view's coordinates,
            // cover is 49. The clamp keeps it between 0 and the view's height.
            cover = std::clamp(own->bounds().size.height - top, 0.0, own->bounds().size.height);
        }
    }
    // Only the change from the cover applied last time is applied, so calling this on every layout
    // pass does not move the bars twice. m_tabBarCover also sizes the scroll bar in initScrollBar.
    const double shift = cover - m_tabBarCover;
    if (std::abs(shift) < 0.5) return;
    m_tabBarCover = cover;
    for (const auto& bar : {m_toolBar, m_toolBar4Download})
        if (bar) bar->setOrigin({bar->frame().origin.x, bar->frame().origin.y - shift});
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{m_gridView, m_verticalScrollBar}) {
        if (!view) continue;
        Rect frame = view->frame();
        frame.size.height = std::max(0.0, frame.size.height - shift);
        view->setFrame(frame);
    }
    if (auto* navigation = navigationController()) navigation->adjustScrollViewInsets();
}

void ComicDetail::viewDidAppear(bool) {
    // Back from a reader: a chapter it showed no page of is not read.
    dropReadMarkOfUnshownChapter();
    // The header and the grid exist before the screen is first shown.
    if (!m_comicInfoContentView || !m_gridView) viewWillLayoutSubviews();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // A zero delay still waits for the next turn of the main queue, so the orientation change runs
    // after the appearance has finished.
    platform::DispatchQueue::main()->asyncAfter(
        0, bindSelf(weakSelf, [](ComicDetail& self) { self.forcePortraitIfNeeded(); }));
    // The recognizer is built once and kept. It is added to the cover on each appearance and
    // removed in viewWillDisappear, so it is never attached twice.
    if (!m_doubleTapGesture) {
        m_doubleTapGesture = GestureRecognizer::tap(
            "handleDoubleTapGesture:",
            bindSelf(weakSelf, [](ComicDetail& self) { self.handleDoubleTapGesture(); }), 2);
        // Touches still reach the cover's own views while the double tap is being recognised.
        m_doubleTapGesture->setCancelsTouchesInView(false);
        m_doubleTapGesture->shouldBegin = [](GestureRecognizer&) { return true; };
    }
    if (m_coverContainer) m_coverContainer->addGestureRecognizer(m_doubleTapGesture);
    showTourIfNeeded();
    // The flag is cleared before reading on, so coming back from the reader does not open it
    // again.
    if (m_isFromComicShelf) {
        m_isFromComicShelf = false;
        continueReadClicked();
    }
    // m_verticalScrollBar being set marks the bar as built, so it is added at most once.
    if (!m_verticalScrollBar && m_fullChapterNameMode && countOfVols() >= kScrollBarMinimumChapters)
        initScrollBar();
}

void ComicDetail::viewWillDisappear(bool) {
    auto* navigation = navigationController();
    bool stacked = false;
    // Checks whether this screen is still in its navigation stack. A screen pushed over it leaves
    // it there, while a pop removes it.
    if (navigation)
        for (const auto& vc : navigation->viewControllers())
            stacked = stacked || vc.get() == this;
    // The screen counts as dismissing when it has left the stack, is being moved from its parent,
    // or has no navigation controller.
    if (!stacked || isMovingFromParentViewController()) m_isDissmissing = true;
    // Going back, or a screen pushed over this one (the reader a shelf tile reads on into).
    closeGuides();
    if (m_coverContainer && m_doubleTapGesture)
        m_coverContainer->removeGestureRecognizer(m_doubleTapGesture.get());
}

// ---- Rotation --------------------------------------------------------------------------------------

bool ComicDetail::shouldAutorotate() const {
    // Tablets rotate freely. Phones allow rotation only while in landscape, which lets them turn
    // back to portrait but not leave it.
    if (Device::current().isPad()) return true;
    return isLandscape(Application::shared().statusBarOrientation());
}

void ComicDetail::forcePortraitIfNeeded() {
    if (Device::current().isPad() || !isLandscape(Application::shared().statusBarOrientation())) return;
    // Sets the device orientation first; preperRotate then runs on the next main-queue turn and
    // asks the application to rotate to that orientation.
    Device::current().setOrientation(Orientation::Portrait);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(
        0, bindSelf(weakSelf, [](ComicDetail& self) { self.preperRotate(); }));
}

void ComicDetail::preperRotate() {
    Application::shared().rotate(Device::current().orientation());
}

void ComicDetail::viewWillTransitionToSize(Size size) {
    ViewController::viewWillTransitionToSize(size);
    // Called after the base class has handled the size change, so the rotation steps below see the
    // new size.
    willRotateToInterfaceOrientation();
}

void ComicDetail::willRotateToInterfaceOrientation() {
    // Keeps the toolbar above the grid and any views added after it.
    if (m_toolBar && viewIfLoaded()) viewIfLoaded()->bringSubviewToFront(m_toolBar.get());
    // Only the full chapter name mode reloads the grid on rotation.
    if (m_fullChapterNameMode) reloadGrid();
}

// ---- Gestures ----------------------------------------------------------------------------------------

void ComicDetail::addSwipeToBackGesture() {
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto swipe = GestureRecognizer::swipe(
        SwipeDirection::Right,
        "handleSwipeFrom:", bindSelf(weakSelf, [](ComicDetail& self) { self.handleSwipeFrom(); }));
    swipe->shouldBegin = [](GestureRecognizer&) { return true; };
    // A right swipe anywhere on the view pops this screen, through handleSwipeFrom.
    view()->addGestureRecognizer(swipe);
}

void ComicDetail::handleSwipeFrom() {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void ComicDetail::handleDoubleTapGesture() {
    // m_isLisened works as a one-shot latch: the first double tap clears it, and later taps are
    // ignored until it is set true again.
    if (!m_isLisened) return;
    m_isLisened = false;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The reload and the removal of the failure notice run on a later main-queue turn, not inside
    // the gesture callback.
    platform::DispatchQueue::main()->async(bindSelf(weakSelf, [](ComicDetail& self) {
        self.reloadGrid();
        if (self.m_failedInfo) self.m_failedInfo->removeFromSuperview();
    }));
}

// ---- Dark mode ---------------------------------------------------------------------------------------

void ComicDetail::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Before system version 13 nothing below runs, neither the grid reload nor the navigation bar
    // tint.
    if (Device::current().systemMajorVersion() < 13) return;
    // Colours are set only when entering dark mode; nothing here sets them back when the screen
    // returns to light.
    if (Device::current().isDarkMode()) {
        const Color background = Color::system(SystemColor::SystemBackground);
        view()->setBackgroundColor(background);
        if (m_toolBar) m_toolBar->setBarTintColor(background);
        if (m_toolBar4Download) m_toolBar4Download->setBarTintColor(background);
        if (m_comicAuthorLable) m_comicAuthorLable->setTextColor(Color::system(SystemColor::SecondaryLabel));
        if (m_comicNameLable) m_comicNameLable->setTextColor(Color::system(SystemColor::Label));
    }
    reloadGrid();
    // The pair is the bar's own colour, as every navigation bar has it: as the items' tint it drew the
    // back button in the colour of the bar under it.
    if (auto* navigation = navigationController())
        navigation->navigationBar().setBarTintColor(DarkModel::adaptColor(
            Color::rgb255(228, 45, 88), Color::system(SystemColor::SystemGroupedBackground)));
}

// ---- Age gate ----------------------------------------------------------------------------------------

void ComicDetail::showAgeWarningAlertIfNeeded() {
    // AgeGate decides from the entrance configuration whether the warning is needed at all.
    auto configuration = AppDelegate::sharedAppEntranceJson();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    AgeGate::Options options;
    // The warning waits behind any alert already queued, not in front of it.
    options.queueBehindOthers = true;
    // Answering no pops this screen, and only if it is still alive.
    options.onNo = bindSelf(weakSelf, [](ComicDetail& self) {
        if (auto* navigation = self.navigationController()) navigation->popViewController(true);
    });
    AgeGate::showIfNeeded(configuration.get(), this, options);
}

// ---- More menu, sharing and report ---------------------------------------------------------------

void ComicDetail::reportClicked() {
    // An action sheet with no title or message. The order of the three entries fixes the indices
    // handled in actionSheetDidDismissWithButtonIndex.
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertStyle::ActionSheet);
    sheet->addAction(kShareEntry, AlertActionStyle::Default);
    sheet->addAction(kReportEntry, AlertActionStyle::Default);
    sheet->addAction(platform::localizedString(kCancelButtonKey), AlertActionStyle::Cancel);
    // The entry runs once the sheet has gone, so what it presents is not refused.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    sheet->didDismiss = [weakSelf](AlertController&, int index) {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock()))
            self->actionSheetDidDismissWithButtonIndex(index);
    };
    // On tablets the sheet is anchored as a popover at the more item, and only when that item
    // exists.
    if (Device::current().isPad() && m_moreButtonItem)
        sheet->popoverPresentation().barButtonItem = m_moreButtonItem;
    Presenter::shared().show(sheet, this);
}

void ComicDetail::actionSheetDidDismissWithButtonIndex(int index) {
    // Index 2, the cancel button, matches neither case and does nothing.
    if (index == 1) reportByEmail();
    if (index == 0) shareThisManga();
}

void ComicDetail::shareThisManga() {
    platform::ShareItems items;
    // Without a document the name stands alone.
    items.text =
        m_detailJsonDataSource && m_detailJsonDataSource->intro()
            ? platform::formatWithArguments("%@ \n%@", {m_comicName, *m_detailJsonDataSource->intro()})
            : m_comicName;
    // The store page link goes with the text as the shared URL.
    items.url = storePageLink();
    // Drawn as the crop screen draws it: the sheet of activities over this screen; on tablets a popover at
    // the more item, as the menu it was chosen from.
    platform::ShareSheet::shared().present(items, *this, {},
                                           Device::current().isPad() ? m_moreButtonItem : nullptr);
}

void ComicDetail::reportByEmail() {
    auto picker = SenderEmailPicker::senderEmailPickerInstance();
    picker->setIsFeedBack(false);
    // When the picker gives no composer, the report ends with nothing shown.
    auto composer = picker->sendMailController();
    if (!composer) return;
    // The subject is the localized report title with "name(website)" inserted, e.g. "Title(site)".
    composer->setSubject(platform::localizedFormat(
        kReportSubjectKey, platform::formatWithArguments("%@(%@)", {m_comicName, m_comicWebsite})));
    composer->setToRecipients({supportAddress()});
    // Tablets show the mail form as a form sheet; phones use the default style.
    if (Device::current().isPad()) composer->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(composer, true);
}

// ---- Related comics and bookmarks ----------------------------------------------------------------------

void ComicDetail::relatedMoreBarItemClicked() {
    // The related-comics list is its own screen ("relatedmanga"): a popover at the item on tablets, which
    // hands the chosen comic back here, full screen in a navigation controller of its own on phones.
    auto board = storyboard() ? storyboard() : Storyboard::main();
    // Returns quietly when there is no storyboard, the scene cannot be made, or it holds no
    // RelatedMangasVC.
    auto list = board ? board->instantiateViewController(kRelatedMangaScene) : nullptr;
    auto* related = list ? relatedListOf(*list) : nullptr;
    if (!related) return;
    related->setRelatedMangaWebsite(m_comicWebsite);
    related->setRelatedMangaName(m_comicName);
    related->setRelatedMangaAuthor(m_detailJsonDataSource ? m_detailJsonDataSource->author() : std::nullopt);
    related->setDetailJson(m_detailJsonDataSource);
    if (Device::current().isPad()) {
        list->setModalPresentationStyle(ModalPresentationStyle::Popover);
        list->popoverPresentation().barButtonItem = m_relatedMoreBarItem;
        presentViewController(list, true);
        // Only the tablet popover gets this screen as delegate; the phone path sets none.
        related->setDelegate(sharedAs<RelatedMangasDelgate>());
        return;
    }
    auto navigation = std::make_shared<NavigationController>(list);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // Presented from the navigation controller when there is one, otherwise from this screen.
    if (auto* own = navigationController())
        own->presentViewController(navigation, true);
    else
        presentViewController(navigation, true);
}

void ComicDetail::bookMarkClicked() {
    auto board = storyboard() ? storyboard() : Storyboard::main();
    // Checks that the scene exists before instantiating it, so a missing scene leaves nothing
    // shown.
    if (!board || !board->hasScene(kBookmarkScene)) return;
    auto scene = board->instantiateViewController(kBookmarkScene);
    if (!scene) return;
    // The list is set up only when the scene is, or wraps, a BookMarkListOpening. Any other scene
    // is still presented, just not set up.
    if (auto* list = bookMarkListOf(*scene)) {
        list->setDetailUrl(m_comicDetailUrl);
        list->setBookMarkDelegate(sharedAs<BookMarkDelegate>());
        list->setWebsite(m_comicWebsite);
        list->setComicName(m_comicName);
    }
    scene->setModalPresentationStyle(Device::current().isPad() ? ModalPresentationStyle::FormSheet
                                                               : ModalPresentationStyle::FullScreen);
    presentViewController(scene, true);
}

// Accepts either the list itself or a navigation controller whose top screen is the list, and
// returns null for anything else. bookMarkListOf below does the same for the bookmark list.
RelatedMangasVC* ComicDetail::relatedListOf(ViewController& scene) {
    ViewController* top = &scene;
    if (auto* navigation = dynamic_cast<NavigationController*>(&scene)) top = navigation->topViewController();
    return dynamic_cast<RelatedMangasVC*>(top);
}

BookMarkListOpening* ComicDetail::bookMarkListOf(ViewController& scene) {
    ViewController* top = &scene;
    if (auto* navigation = dynamic_cast<NavigationController*>(&scene)) top = navigation->topViewController();
    return dynamic_cast<BookMarkListOpening*>(top);
}

// ---- Scroll bar --------------------------------------------------------------------------------------

void ComicDetail::initScrollBar() {
    auto root = view();
    // Without a grid there is nothing to bind the bar to, so no bar is made and viewDidAppear may
    // try again on a later appearance.
    if (!m_gridView) return;
    const Rect bounds = root->bounds();
    // Runs down the right edge from the top, ending above the toolbar and the tab bar cover. With
    // bounds 375×800 and a cover of 49, the height is 800 - kToolbarHeight - 49.
    m_verticalScrollBar = std::make_shared<VerticalScrollBar>(
        Rect{bounds.size.width - VerticalScrollBar::kWidth, 0, VerticalScrollBar::kWidth,
             bounds.size.height - DetailLayout::kToolbarHeight - m_tabBarCover});
    m_verticalScrollBar->setAccessibilityIdentifier("chapterScrollBar");
    m_verticalScrollBar->bindTo(m_gridView);
    root->addSubview(m_verticalScrollBar);
    // Keeps the bar against the right edge and lets its height follow the view's height;
    // keepToolbarsAboveTabBar then shortens it by any later change in the cover.
    setAutoresizing(*m_verticalScrollBar, Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleHeight);
}
