/*
 * Builds a page menu: a horizontally scrolling strip of title buttons with a selection indicator,
 * above a clipping container that holds one child page controller at a time. reload() reads the
 * page count and titles from the subclass, empties the page cache, then rebuilds the buttons and
 * swaps in the selected page. selectPage() restyles the buttons, swaps the shown child, scrolls
 * the strip and reports a changed selection. Layout runs from the root LayoutView's callback: it
 * places the strip below a visible navigation bar and stretches the container down to a visible
 * tab bar.
 */
#include "platform/ui/PageMenuController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

namespace platform::ui {

namespace {
constexpr double kIndicatorHeight = 2;
} // namespace

void PageMenuController::loadView() {
    // The closure holds only a weak reference because the controller owns this view; a strong
    // capture would form a cycle. Once the controller is gone, layout does nothing.
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    setView(std::make_shared<LayoutView>(Screen::main().bounds(), [weakSelf](View& root) {
        if (auto self = std::static_pointer_cast<PageMenuController>(weakSelf.lock())) self->layout(root);
    }));
}

void PageMenuController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    m_menu = std::make_shared<ScrollView>();
    m_menu->setShowsHorizontalScrollIndicator(false);
    m_menu->setAlwaysBounceHorizontal(true);
    m_menu->setAccessibilityIdentifier("pageMenu");
    root->addSubview(m_menu);
    m_indicator = std::make_shared<View>();
    m_indicator->setUserInteractionEnabled(false);
    m_container = std::make_shared<View>();
    m_container->setClipsToBounds(true);
    m_container->setAccessibilityIdentifier("pageMenuPages");
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // swipe(step) builds a handler that moves the selection by step and ignores targets past
    // either end, so a left swipe on the last page does nothing.
    auto swipe = [weakSelf](int step) {
        return [weakSelf, step](GestureRecognizer&) {
            auto self = std::static_pointer_cast<PageMenuController>(weakSelf.lock());
            if (!self) return;
            const int target = self->m_selected + step;
            if (target >= 0 && target < self->numberOfPages()) self->selectPage(target, true);
        };
    };
    m_container->addGestureRecognizer(GestureRecognizer::swipe(SwipeDirection::Left, "nextPage:", swipe(1)));
    m_container->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "previousPage:", swipe(-1)));
    // A slow drag turns the page as a flick does once it has gone past half the width; a shorter one
    // leaves the page where it is.
    m_container->addGestureRecognizer(GestureRecognizer::pan("dragPage:", [weakSelf](GestureRecognizer& g) {
        auto self = std::static_pointer_cast<PageMenuController>(weakSelf.lock());
        if (!self || g.state() != GestureState::Ended || !self->m_container) return;
        const Point t = g.translationInView(self->m_container.get());
        // Mostly vertical drags are ignored. With a container 320 wide, a drag of (-170, 20)
        // passes both tests (170 > 20 and 170 > 160) and selects the next page; a drag of -150
        // leaves the page as it is.
        if (std::abs(t.x) <= std::abs(t.y) || std::abs(t.x) <= self->m_container->bounds().width() / 2)
            return;
        const int target = self->m_selected + (t.x < 0 ? 1 : -1);
        if (target >= 0 && target < self->numberOfPages()) self->selectPage(target, true);
    }));
    root->addSubview(m_container);
    // Runs only after the strip, indicator and container exist, because rebuildMenu and
    // showSelected use them; a reload before the view loads fills in only the titles.
    reload();
}

void PageMenuController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The bars are in place now: the strip goes below the navigation bar.
    view()->setNeedsLayout();
    // Forces layout now, so the strip's top is measured with the navigation bar present.
    view()->layoutIfNeeded();
}

void PageMenuController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Laid out again because layout counts a bar only when it is in the same window as this view,
    // which may first hold once the view has appeared.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void PageMenuController::setStyle(PageMenuStyle style) {
    // Before the view loads the style is only stored; viewDidLoad's reload applies it.
    m_style = std::move(style);
    if (isViewLoaded()) {
        rebuildMenu();
        view()->setNeedsLayout();
    }
}

void PageMenuController::reload() {
    m_titles.clear();
    // A negative page count is treated as zero.
    const int count = std::max(0, pageCount());
    for (int i = 0; i < count; ++i)
        m_titles.push_back(pageTitle(i));
    // Every cached page is dropped here; currentPage makes each one again when it is first shown.
    m_pages.assign(m_titles.size(), nullptr);
    // An out-of-range selection falls back to the first page: with the selection at 4 and 3 pages,
    // it becomes 0. With no pages it is 0 too, and currentPage returns null.
    if (m_selected >= count) m_selected = 0;
    if (!isViewLoaded()) return;
    rebuildMenu();
    showSelected(false);
    // Revealing the selected tab waits for layout, because the strip's width may not be known yet.
    m_revealAfterLayout = true;
    view()->setNeedsLayout();
}

void PageMenuController::selectPage(int index, bool animated) {
    if (index < 0 || index >= numberOfPages()) return;
    // Computed before the assignment, so selecting the current page again still restyles and lays
    // out but does not call didSelectPage.
    const bool changed = index != m_selected;
    m_selected = index;
    // Before the view loads only the index is kept; viewDidLoad's reload shows it.
    if (!isViewLoaded()) return;
    styleButtons();
    showSelected(animated);
    revealSelectedTab();
    view()->setNeedsLayout();
    if (changed) didSelectPage(index);
}

std::shared_ptr<ViewController> PageMenuController::currentPage() {
    if (m_selected < 0 || m_selected >= numberOfPages()) return nullptr;
    auto& page = m_pages[static_cast<size_t>(m_selected)];
    // page refers into m_pages, so a page made here is cached; if makePage returns null the slot
    // stays empty and is asked again next time.
    if (!page) page = makePage(m_selected);
    return page;
}

std::shared_ptr<ViewController> PageMenuController::loadedPage(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

void PageMenuController::rebuildMenu() {
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    for (size_t i = 0; i < m_titles.size(); ++i) {
        auto button = std::make_shared<Button>();
        button->setTitle(m_titles[i]);
        // The tag carries the page index, which the tap handler reads back through sender.tag().
        button->setTag(static_cast<int>(i));
        button->addAction(ControlEvent::TouchUpInside, "menuItemTapped:", [weakSelf](Control& sender) {
            if (auto self = std::static_pointer_cast<PageMenuController>(weakSelf.lock()))
                self->selectPage(sender.tag(), true);
        });
        m_menu->addSubview(button);
        m_buttons.push_back(button);
    }
    // The indicator is added once and then raised above the freshly added buttons.
    if (!m_indicator->superview()) m_menu->addSubview(m_indicator);
    m_menu->bringSubviewToFront(m_indicator.get());
    styleButtons();
}

void PageMenuController::styleButtons() {
    m_menu->setBackgroundColor(m_style.menuBackground);
    m_indicator->setBackgroundColor(m_style.selectedColor);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const bool selected = static_cast<int>(i) == m_selected;
        auto& b = *m_buttons[i];
        b.setSelected(selected);
        b.setTitleFont(selected ? m_style.selectedFont : m_style.normalFont);
        b.setTitleColor(selected ? m_style.selectedColor : m_style.normalColor);
    }
}

// The strip scrolls so the selected tab shows whole, centred where the strip's ends allow.
void PageMenuController::revealSelectedTab() {
    if (!m_menu || m_selected < 0 || m_selected >= static_cast<int>(m_buttons.size())) return;
    const double itemWidth = m_style.itemWidth;
    const double width = m_menu->bounds().width();
    const double content = itemWidth * static_cast<double>(m_buttons.size());
    // Worked case: item width 120, strip 320, 5 tabs gives content 600. For selection 3, centred =
    // 420 - 160 = 260 and offset = 260. Selection 0 gives -100, clamped to 0; selection 4 gives
    // 380, clamped to 280.
    const double centred = itemWidth * (m_selected + 0.5) - width / 2;
    // When the content is narrower than the strip, content - width is negative and the offset
    // stays 0.
    const double offset = std::max(0.0, std::min(centred, content - width));
    // Differences of half a point or less are left alone, so repeated layouts do not keep
    // resetting the offset.
    if (std::abs(m_menu->contentOffset().x - offset) > 0.5) m_menu->setContentOffset({offset, 0});
}

void PageMenuController::showSelected(bool) {
    auto page = currentPage();
    // The same page, or null both times, leaves the container untouched.
    if (page == m_shown) return;
    // Appearance calls are forwarded only while this controller is visible or appearing, so a page
    // swapped while off screen gets none from here.
    const bool visible = isVisible() || appearState() == AppearState::Appearing;
    if (m_shown) {
        if (visible) m_shown->beginAppearanceTransition(false, false);
        if (auto v = m_shown->viewIfLoaded()) v->removeFromSuperview();
        if (visible) m_shown->endAppearanceTransition();
        // The outgoing page gets its disappearance calls around the view's removal and only then
        // leaves its parent.
        m_shown->removeFromParentViewController();
    }
    m_shown = page;
    if (!page) return;
    // Containment order: adopt the child, size its view to the container, wrap the addSubview in
    // appearance calls, then didMoveToParentViewController.
    addChildViewController(page);
    auto v = page->view();
    v->setFrame(m_container->bounds());
    if (visible) page->beginAppearanceTransition(true, false);
    m_container->addSubview(v);
    if (visible) page->endAppearanceTransition();
    page->didMoveToParentViewController(this);
}

void PageMenuController::layout(View& root) {
    if (!m_menu) return;
    const Rect b = root.bounds();
    const double menuHeight = m_style.menuHeight;
    // Between the bars the containers draw over this view.
    double top = 0, bottom = b.height();
    if (auto* nav = navigationController()) {
        NavigationBar& bar = nav->navigationBar();
        // A bar counts only when it is shown, attached and in this view's window; its frame is
        // converted to root coordinates, and its bottom edge, no less than 0, becomes the strip's
        // top.
        if (!bar.isHidden() && bar.superview() && bar.window() && bar.window() == root.window())
            top = std::max(0.0, bar.superview()->convertRectTo(bar.frame(), &root).maxY());
    }
    if (auto* tabs = tabBarController()) {
        TabBar& bar = tabs->tabBar();
        if (!bar.isHidden() && bar.superview() && bar.window() && bar.window() == root.window())
            bottom = std::min(bottom, bar.superview()->convertRectTo(bar.frame(), &root).y());
    }
    m_menu->setFrame({0, top, b.width(), menuHeight});
    const double itemWidth = m_style.itemWidth;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame({itemWidth * static_cast<double>(i), 0, itemWidth, menuHeight});
    m_menu->setContentSize({itemWidth * static_cast<double>(m_buttons.size()), menuHeight});
    // Tabs built again (a website switch, new favourite tags) or a new width: the selected one in view.
    if (m_revealAfterLayout || std::abs(m_menu->bounds().width() - m_revealedWidth) > 0.5) {
        m_revealAfterLayout = false;
        m_revealedWidth = m_menu->bounds().width();
        revealSelectedTab();
    }
    // The indicator sits under the selected title at the strip's bottom: with item width 120 and
    // selection 2, it spans x 240 to 360.
    m_indicator->setFrame(
        {itemWidth * m_selected, menuHeight - kIndicatorHeight, itemWidth, kIndicatorHeight});
    // The container's height is clamped to 0 when the bars leave less room than the strip.
    m_container->setFrame({0, top + menuHeight, b.width(), std::max(0.0, bottom - top - menuHeight)});
    // The shown page's view follows the container's new size.
    if (m_shown && m_shown->viewIfLoaded()) m_shown->viewIfLoaded()->setFrame(m_container->bounds());
}

} // namespace platform::ui
