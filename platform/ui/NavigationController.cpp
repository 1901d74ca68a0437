#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {
// The content view that holds the top controller's view and lays it over the whole container.
class NavigationContentView final : public View {
public:
    NavigationContentView(Rect frame, NavigationController* nav) : View(frame), m_nav(nav) {}
    void layoutSubviews() override {
        for (auto& s : subviews())
            s->setFrame(bounds());
        if (m_nav) m_nav->adjustScrollViewInsets();
    }
    NavigationController* m_nav; // owner; outlives this view's use
};

class NavigationRootView final : public View {
public:
    explicit NavigationRootView(NavigationController* nav) : m_nav(nav) {}
    void layoutSubviews() override {
        if (m_nav) m_nav->refreshBars();
    }
    NavigationController* m_nav; // owner; outlives this view's use
};
} // namespace

NavigationController::NavigationController()
    : m_bar(std::make_shared<NavigationBar>()), m_toolbar(std::make_shared<Toolbar>()) {}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    if (root) setViewControllers({std::move(root)});
}

NavigationBarAppearance& NavigationController::barAppearance() {
    static NavigationBarAppearance appearance;
    return appearance;
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (!top) return nullptr;
    if (auto* p = top->presentedViewController()) return p;
    if (auto* p = presentedViewController()) return p;
    return top;
}

void NavigationController::loadView() {
    auto root = std::make_shared<NavigationRootView>(this);
    root->setFrame(Screen::main().bounds());
    m_content = std::make_shared<NavigationContentView>(root->bounds(), this);
    root->addSubview(m_content);
    root->addSubview(m_bar);
    root->addSubview(m_toolbar);
    const auto& appearance = barAppearance();
    if (appearance.barTint) m_bar->setBarTintColor(appearance.barTint);
    if (appearance.tint) m_bar->setTintColor(appearance.tint);
    if (appearance.titleColor) m_bar->setTitleColor(appearance.titleColor);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_bar->onBack = [weakSelf] {
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock()))
            self->popViewController(true);
    };
    setView(root);
    showTop();
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (auto* top = topViewController()) return {top};
    return {};
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    if (auto* v = visibleViewController()) return v->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

bool NavigationController::shouldAutorotate() const {
    if (auto* v = visibleViewController()) return v->shouldAutorotate();
    return true;
}

bool NavigationController::prefersStatusBarHidden() const {
    if (auto* v = visibleViewController()) return v->prefersStatusBarHidden();
    return false;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_barHidden = hidden;
    refreshBars();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    m_toolbarHidden = hidden;
    refreshBars();
}

void NavigationController::refreshBars() {
    auto v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    // The bar sits below the status bar only where the status bar covers this view: not in a sheet
    // or popover in the middle of a tablet's screen. With the status bar hidden (as over the reader) it
    // still keeps below the sensor housing, which the safe area's top keeps clear. Its background fills
    // the strip it leaves above.
    double top = Application::shared().statusBarHeight();
    if (v->window()) top = std::max(0.0, top - v->convertRectTo(b, nullptr).y());
    top = std::max(top, safeAreaInsetsOn(*v).top);
    m_bar->setFrame({0, top, b.width(), NavigationBar::kHeight});
    m_bar->setBackgroundExtensionAbove(top);
    m_bar->setHidden(m_barHidden);
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : m_stack)
        items.push_back(c->navigationItemPtr());
    m_bar->setItems(std::move(items));
    double bottomInset = Screen::main().safeAreaInsets().bottom;
    double th = Toolbar::kHeight + bottomInset;
    m_toolbar->setFrame({0, b.height() - th, b.width(), th});
    m_toolbar->setHidden(m_toolbarHidden);
    if (auto* t = topViewController()) m_toolbar->setItems(t->toolbarItems());
    m_content->setFrame(b);
    m_content->setNeedsLayout();
}

void NavigationController::adjustScrollViewInsets() {
    std::shared_ptr<ScrollView> scroll;
    auto* top = topViewController();
    auto view = top ? top->viewIfLoaded() : nullptr;
    if (view && viewIfLoaded() && top->automaticallyAdjustsScrollViewInsets()) {
        scroll = std::dynamic_pointer_cast<ScrollView>(view);
        if (!scroll && !view->subviews().empty())
            scroll = std::dynamic_pointer_cast<ScrollView>(view->subviews().front());
    }
    auto previous = m_insetScroll.lock();
    if (previous && previous != scroll) previous->setBarInsetSource(nullptr);
    m_insetScroll = scroll;
    if (!scroll) return;
    if (previous != scroll || !scroll->hasBarInsetSource()) {
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        scroll->setBarInsetSource([weakSelf](const ScrollView& s) -> std::optional<EdgeInsets> {
            auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
            return self ? self->barInsetFor(s) : std::nullopt;
        });
    }
    scroll->updateBarInset();
}

std::optional<EdgeInsets> NavigationController::barInsetFor(const ScrollView& scroll) const {
    auto root = viewIfLoaded();
    if (!root || !scroll.isDescendantOf(root.get())) return std::nullopt;
    // Where the scroll view stands under the bars, in the container's coordinates.
    const Rect frame = scroll.superview()->convertRectTo(scroll.frame(), root.get());
    EdgeInsets inset;
    if (!m_barHidden && m_bar->isTranslucent()) {
        const double barBottom = m_bar->frame().y() + m_bar->frame().height();
        inset.top = std::max(0.0, barBottom - frame.y());
    }
    double coveredFrom = frame.y() + frame.height();
    if (!m_toolbarHidden && m_toolbar->isTranslucent())
        coveredFrom = std::min(coveredFrom, m_toolbar->frame().y());
    auto* top = topViewController();
    if (auto* tabs = tabBarController(); tabs && !(top && top->hidesBottomBarWhenPushed())) {
        TabBar& bar = tabs->tabBar();
        if (!bar.isHidden() && bar.superview() && bar.window() == root->window())
            coveredFrom = std::min(coveredFrom, bar.superview()->convertRectTo(bar.frame(), root.get()).y());
    }
    inset.bottom = std::max(0.0, frame.y() + frame.height() - coveredFrom);
    return inset;
}

void NavigationController::showTop() {
    if (!m_content) return;
    auto* top = topViewController();
    for (auto& s : std::vector<std::shared_ptr<View>>(m_content->subviews()))
        if (!top || s != top->viewIfLoaded()) s->removeFromSuperview();
    if (top) {
        auto v = top->view();
        v->setFrame(m_content->bounds());
        if (v->superview() != m_content.get()) m_content->addSubview(v);
    }
    refreshBars();
    // The tab bar hides under a top controller that asks for it.
    if (auto* tabs = tabBarController()) {
        // The tab bar decides in its own layout pass, which runs only when asked for.
        if (auto tabView = tabs->viewIfLoaded()) tabView->setNeedsLayout();
        Application::shared().scheduleLayout();
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    if (std::find(m_stack.begin(), m_stack.end(), vc) != m_stack.end()) {
        platform::log("Pushing the same view controller instance (%s) more than once is not supported",
                      vc->typeName().c_str());
        return;
    }
    if (vc->parentViewController() || vc->presentingViewController()) {
        platform::log("Pushing a controller that already has a container (%s) is not supported",
                      vc->typeName().c_str());
        return;
    }
    auto stack = m_stack;
    stack.push_back(std::move(vc));
    transition(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (m_stack.size() < 2) return nullptr;
    auto popped = m_stack.back();
    auto stack = m_stack;
    stack.pop_back();
    transition(std::move(stack), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (m_stack.size() < 2) return {};
    std::vector<std::shared_ptr<ViewController>> popped(m_stack.begin() + 1, m_stack.end());
    transition({m_stack.front()}, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const ViewController* vc, bool animated) {
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](auto& c) { return c.get() == vc; });
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    transition(std::vector<std::shared_ptr<ViewController>>(m_stack.begin(), it + 1), animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    std::erase(controllers, nullptr);
    transition(std::move(controllers), animated);
}

void NavigationController::transition(std::vector<std::shared_ptr<ViewController>> newStack, bool animated) {
    // May run from the constructor, before any shared_ptr owns us.
    auto keep = weak_from_this().lock();
    auto oldStack = m_stack;
    std::shared_ptr<ViewController> oldTop = oldStack.empty() ? nullptr : oldStack.back();
    std::shared_ptr<ViewController> newTop = newStack.empty() ? nullptr : newStack.back();
    const bool onScreen = appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
    const bool topChanges = oldTop != newTop;

    // Containment: leaving controllers first hear they are moving off, new ones that they are moving in.
    std::vector<std::shared_ptr<ViewController>> leaving, arriving;
    for (auto& c : oldStack)
        if (std::find(newStack.begin(), newStack.end(), c) == newStack.end()) leaving.push_back(c);
    for (auto& c : newStack)
        if (std::find(oldStack.begin(), oldStack.end(), c) == oldStack.end()) arriving.push_back(c);
    for (auto& c : leaving) {
        c->m_movingFrom = true;
        c->willMoveToParentViewController(nullptr);
    }
    for (auto& c : arriving) {
        c->m_movingTo = true;
        addChildViewController(c);
    }

    if (topChanges && onScreen) {
        // The incoming view loads before the outgoing controller hears anything, as on the platform.
        if (newTop) newTop->view();
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        if (newTop) newTop->beginAppearanceTransition(true, animated);
    }
    m_stack = std::move(newStack);
    showTop();
    if (topChanges && onScreen) {
        // A push finishes with the old top gone first; so does a pop.
        if (oldTop) oldTop->endAppearanceTransition();
        if (newTop) newTop->endAppearanceTransition();
    }
    for (auto& c : leaving) {
        if (auto v = c->viewIfLoaded(); v && v->superview() == m_content.get()) v->removeFromSuperview();
        c->removeFromParentViewController();
        c->m_movingFrom = false;
    }
    for (auto& c : arriving) {
        c->didMoveToParentViewController(this);
        c->m_movingTo = false;
    }
    Application::shared().scheduleLayout();
}

} // namespace platform::ui
