/*
 * Hosts child controllers behind a bottom tab bar and shows only the selected child's view, inside
 * a content view that fills the root. loadView builds a root view that calls relayout on every
 * layout pass, adds the content view and the bar, and routes bar taps to userSelectTab.
 * setViewControllers and setSelectedIndex change m_tabs or m_selected, wrap the change in
 * appearance transitions while the container is on screen, and then call show. show swaps the
 * content subview, refreshes the bar items and runs relayout. m_selected stays -1 while there are
 * no tabs.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {
// Forwards the root's own layout pass to the controller, so the content view and the bar follow
// any size change of the root.
class TabRootView final : public View {
public:
    explicit TabRootView(TabBarController* tab) : m_tab(tab) {}
    void layoutSubviews() override {
        if (m_tab) m_tab->relayout();
    }
    // Raw back-pointer set in loadView; when it is null, layoutSubviews does nothing.
    TabBarController* m_tab; // owner
};
} // namespace

TabBarController::TabBarController() : m_tabBar(std::make_shared<TabBar>()) {}

void TabBarController::loadView() {
    // The root takes the main screen's bounds and the content view copies them. The bar is added
    // after the content, so it comes later in the subview order.
    auto root = std::make_shared<TabRootView>(this);
    root->setFrame(Screen::main().bounds());
    m_content = std::make_shared<View>(root->bounds());
    root->addSubview(m_content);
    root->addSubview(m_tabBar);
    // The tap handler holds only a weak reference, so the bar, which this controller owns, does
    // not keep the controller alive; taps after the controller is gone are dropped. The static
    // cast holds because weakSelf came from this TabBarController.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_tabBar->onSelect = [weakSelf](int i) {
        if (auto self = std::static_pointer_cast<TabBarController>(weakSelf.lock())) self->userSelectTab(i);
    };
    setView(root);
    // show returned early while m_content was null, so a tab selected before the view loaded is
    // put in place here.
    show();
}

// Null when no tab is selected (-1) or when the index no longer falls inside m_tabs.
ViewController* TabBarController::selectedViewController() const {
    return m_selected >= 0 && m_selected < static_cast<int>(m_tabs.size()) ? m_tabs[m_selected].get()
                                                                           : nullptr;
}

// Only the selected child receives forwarded appearance events; with no tabs, none does.
std::vector<ViewController*> TabBarController::appearanceChildren() const {
    if (auto* s = selectedViewController()) return {s};
    return {};
}

// Orientation follows the selected child and falls back to the base class when there are no tabs.
unsigned TabBarController::supportedInterfaceOrientations() const {
    if (auto* s = selectedViewController()) return s->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

bool TabBarController::shouldAutorotate() const {
    if (auto* s = selectedViewController()) return s->shouldAutorotate();
    return true;
}

// keep holds this controller alive while children's callbacks run. oldKeep does the same for the
// outgoing child, which leaves m_tabs below but still needs its endAppearanceTransition.
void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    auto keep = shared_from_this();
    const bool onScreen = appearState() == AppearState::Appeared;
    auto* old = selectedViewController();
    std::shared_ptr<ViewController> oldKeep = old ? old->shared_from_this() : nullptr;
    // Order of calls: the outgoing child begins disappearing before it is detached, the incoming
    // one begins appearing after it is added, show moves the views, and only then do both
    // transitions end.
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    for (auto& c : m_tabs)
        c->removeFromParentViewController();
    m_tabs = std::move(controllers);
    // Null entries are dropped before indexing, so tab indexes count only the remaining
    // controllers, and selection always resets to the first tab.
    std::erase(m_tabs, nullptr);
    for (auto& c : m_tabs) {
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    m_selected = m_tabs.empty() ? -1 : 0;
    auto* now = selectedViewController();
    if (now && onScreen) now->beginAppearanceTransition(true, false);
    show();
    if (old && onScreen) old->endAppearanceTransition();
    if (now && onScreen) now->endAppearanceTransition();
}

// An out-of-range index or the current index returns with no callbacks at all.
void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_tabs.size()) || index == m_selected) return;
    auto keep = shared_from_this();
    const bool onScreen = appearState() == AppearState::Appeared;
    auto old = selectedViewController();
    auto next = m_tabs[index];
    // Asking for next's view first means the incoming view exists before its appearance transition
    // begins.
    if (onScreen) next->view();
    if (onScreen && old) old->beginAppearanceTransition(false, false);
    if (onScreen) next->beginAppearanceTransition(true, false);
    m_selected = index;
    show();
    if (onScreen && old) old->endAppearanceTransition();
    if (onScreen) next->endAppearanceTransition();
}

// Returns false for an out-of-range index or a delegate veto. Otherwise the delegate's didSelect
// runs, even for a repeat tap on the current tab.
bool TabBarController::userSelectTab(int index) {
    if (index < 0 || index >= static_cast<int>(m_tabs.size())) return false;
    auto vc = m_tabs[index];
    auto d = delegate();
    if (d && !d->shouldSelectViewController(*this, *vc)) return false;
    if (index == m_selected) {
        // A second tap on the selected tab returns a navigation stack to its root.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc))
            nav->popToRootViewController(true);
    } else {
        setSelectedIndex(index);
    }
    if (d) d->didSelectViewController(*this, *vc);
    return true;
}

// Iterates a copy of the subview list, because removeFromSuperview changes the original. Every
// content subview except the selected view is removed, and the selected view is added only if it
// is not already there.
void TabBarController::show() {
    if (!m_content) return;
    auto* sel = selectedViewController();
    for (auto& s : std::vector<std::shared_ptr<View>>(m_content->subviews()))
        if (!sel || s != sel->viewIfLoaded()) s->removeFromSuperview();
    if (sel) {
        auto v = sel->view();
        if (v->superview() != m_content.get()) m_content->addSubview(v);
    }
    std::vector<TabBarItem> items;
    for (auto& c : m_tabs)
        items.push_back(c->tabBarItem());
    m_tabBar->setItems(std::move(items), m_selected);
    relayout();
}

// The bar is pinned to the bottom with height kHeight plus the bottom safe-area inset. For
// example, with a 34-point inset and a root 800 high, the bar's top sits at 800 − kHeight − 34.
void TabBarController::relayout() {
    auto root = viewIfLoaded();
    if (!root || !m_content) return;
    Rect b = root->bounds();
    m_content->setFrame(b);
    double h = TabBar::kHeight + Screen::main().safeAreaInsets().bottom;
    m_tabBar->setFrame({0, b.height() - h, b.width(), h});
    bool hide = false;
    // The bar hides when any controller on the selected navigation stack, other than its root,
    // sets hidesBottomBarWhenPushed. A selected tab that is not a NavigationController never hides
    // the bar.
    auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
    if (nav) {
        for (auto& c : nav->viewControllers())
            if (c->hidesBottomBarWhenPushed() && c != nav->viewControllers().front()) hide = true;
    }
    const bool changed = m_tabBar->isHidden() != hide;
    m_tabBar->setHidden(hide);
    // A screen laid out around the bar hears that it came or went (in this same layout pass).
    if (changed && nav)
        if (auto* top = nav->topViewController())
            if (auto v = top->viewIfLoaded()) v->setNeedsLayout();
    // The selected view fills the whole content bounds, so it also extends under the bar while the
    // bar is shown.
    if (auto* sel = selectedViewController())
        if (auto v = sel->viewIfLoaded()) v->setFrame(m_content->bounds());
}

} // namespace platform::ui
