/*
 * Runs a controller's lifecycle: lazy view loading, the parent and child links, appearance
 * transitions passed down to children in the view tree, and modal presentation. A presentation
 * always hangs from the root of a controller's parent chain, and each root presents at most one
 * controller at a time through paired presented and presenting links. Presenting builds a
 * container for the chosen style and adds it to the window. It then runs the appearance callbacks
 * in a fixed order: the presenter begins to disappear if covered, the new content appears, and the
 * covered view leaves the window. Dismissing unwinds the whole stack above a host in reverse order
 * and puts the host's view back if it had been removed.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPlacement.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TypeName.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// The navigation item is created up front, so setTitle and other callers can use it without a null
// check.
ViewController::ViewController() : m_navigationItem(std::make_shared<NavigationItem>()) {}

ViewController::~ViewController() {
    // The view is released only if it still points at this controller, since it may have been
    // handed to another one.
    if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
    for (auto& c : m_children)
        c->m_parent = nullptr;
}

std::string ViewController::typeName() const {
    return typeNameOf(typeid(*this));
}

std::shared_ptr<View> ViewController::view() {
    // m_loading blocks re-entry: a call to view() from inside loadView returns the current,
    // possibly null, view instead of loading again.
    if (!m_view && !m_loading) {
        m_loading = true;
        // Records the appearance the view was built under, so beginAppearanceTransition can tell
        // when it changed while the controller was away.
        m_drawnDark = Device::current().isDarkMode();
        loadView();
        // A loadView override that sets nothing still gets a plain view the size of the screen.
        if (!m_view) setView(std::make_shared<View>(Screen::main().bounds()));
        m_loading = false;
        // Runs after the loading flag is cleared, so viewDidLoad can call view() and get the
        // finished view.
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // Clears the old view's back-pointer only if it refers to this controller.
    if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
    m_view = std::move(view);
    if (m_view) m_view->m_controller = this;
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setBackgroundColor(Color::system(SystemColor::SystemBackground));
    setView(v);
}

void ViewController::viewWillTransitionToSize(Size size) {
    // Walks a copy, because a child may add or remove children while handling the size change.
    for (auto& c : std::vector<std::shared_ptr<ViewController>>(m_children))
        c->viewWillTransitionToSize(size);
}

void ViewController::traitCollectionDidChange() {
    // Updated only once the view exists. An unloaded controller records the appearance when view()
    // first loads it.
    if (m_view) m_drawnDark = Device::current().isDarkMode();
    for (auto& c : std::vector<std::shared_ptr<ViewController>>(m_children))
        c->traitCollectionDidChange();
}

unsigned ViewController::supportedInterfaceOrientations() const {
    // Tablets allow every orientation, other devices all but upside down.
    return Device::current().isPad() ? OrientationMask::All : OrientationMask::AllButUpsideDown;
}

void ViewController::setTitle(std::optional<std::string> title) {
    // Kept both here and on the navigation item, so bars that read the item show the new title.
    m_title = title;
    m_navigationItem->setTitle(std::move(title));
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    Application::shared().statusBarAppearanceChanged();
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    m_toolbarItems = std::move(items);
    // Refreshes only when some ancestor is a navigation controller, because only that one shows
    // toolbar items.
    if (auto* nav = navigationController()) nav->refreshBars();
}

ViewController* ViewController::parentViewController() const {
    return m_parent;
}

void ViewController::setParent(ViewController* parent) {
    m_parent = parent;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // Adding an existing child changes nothing, and a child with another parent is first removed
    // from it.
    if (child->m_parent == this) return;
    if (child->m_parent) child->removeFromParentViewController();
    // willMoveToParentViewController runs before the child is linked, so during it the child still
    // has no parent.
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = m_parent;
    if (!parent) return;
    // The parent's vector may hold the last reference, so this controller is pinned until its
    // callback has run.
    auto keep = shared_from_this();
    std::erase_if(parent->m_children, [&](auto& c) { return c.get() == this; });
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // Starts at the parent, so a navigation controller never reports itself.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
    return nullptr;
}

std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    for (auto& c : m_children)
        if (c->m_view && m_view && c->m_view->isDescendantOf(m_view.get())) out.push_back(c.get());
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // Repeated calls in the same direction are ignored, which makes nested or duplicated
        // transitions harmless.
        if (m_appearState == AppearState::Appeared || m_appearState == AppearState::Appearing) return;
        view();
        // The appearance changed while the controller was out of the window: it hears that first.
        if (m_drawnDark && *m_drawnDark != Device::current().isDarkMode()) traitCollectionDidChange();
        m_appearState = AppearState::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearState == AppearState::Disappeared || m_appearState == AppearState::Disappearing) return;
        m_appearState = AppearState::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    // Children begin after their parent, so a parent's viewWillAppear runs before its children's.
    for (ViewController* c : appearanceChildren())
        c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (m_appearState == AppearState::Appearing) {
        // A screen that has appeared has been laid out where it stands: its final frame, its bars and the
        // insets they give, whichever way it came (push, presentation, tab, pop or dismissal back).
        if (m_view)
            if (Window* window = m_view->window()) window->layoutIfNeeded();
        m_appearState = AppearState::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearState == AppearState::Disappearing) {
        m_appearState = AppearState::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        // With no transition pending there is nothing to finish, and children are not visited.
        return;
    }
    for (ViewController* c : appearanceChildren())
        c->endAppearanceTransition();
}

ViewController* ViewController::presentingViewController() const {
    if (auto p = m_presenting.lock()) return p.get();
    // A child inside a presented container, such as a navigation stack's top controller, answers
    // with its ancestor's presenter.
    return m_parent ? m_parent->presentingViewController() : nullptr;
}

ViewController* ViewController::presentationRoot() {
    ViewController* v = this;
    while (v->m_parent)
        v = v->m_parent;
    return v;
}

ModalPresentationStyle ViewController::effectivePresentationStyle() const {
    if (Device::current().isPad()) return m_presentationStyle;
    switch (m_presentationStyle) {
    case ModalPresentationStyle::FormSheet:
    case ModalPresentationStyle::PageSheet:
        return ModalPresentationStyle::FullScreen;
    case ModalPresentationStyle::Popover:
        // On a phone, sheets cover the screen, and a popover does too unless keepsPopoverOnPhone
        // is set.
        return m_popover.keepsPopoverOnPhone ? ModalPresentationStyle::Popover
                                             : ModalPresentationStyle::FullScreen;
    default:
        return m_presentationStyle;
    }
}

namespace {

Rect popoverFrame(ViewController& vc, Rect windowBounds) {
    Size size = vc.preferredContentSize();
    // A preferred size with a zero or negative side falls back to 320 by 480.
    if (size.width <= 0 || size.height <= 0) size = {320, 480};
    return placePopover(vc.popoverPresentation(), size, windowBounds);
}

} // namespace

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    if (auto alert = std::dynamic_pointer_cast<AlertController>(vc)) {
        // Alerts go through the Presenter and are not tracked as presentations, and the completion
        // runs right away.
        Presenter::shared().show(alert, this);
        if (completion) completion();
        return;
    }
    // Presentations attach to the root of the parent chain, so a child presents on behalf of its
    // container.
    ViewController* host = presentationRoot();
    if (host->m_presented) {
        platform::log("Warning: Attempt to present %s on %s which is already presenting %s",
                      vc->typeName().c_str(), host->typeName().c_str(),
                      host->m_presented->typeName().c_str());
        return;
    }
    // A controller that is already presented, already a child or is the host itself is refused.
    if (vc->m_presenting.lock() || vc->m_parent || vc.get() == host) {
        platform::log("Application tried to present modally an active controller %s", vc->typeName().c_str());
        return;
    }
    // A host is accepted only when its own container sits in a window, which rules out hosts that
    // are not shown.
    Window* window = host->m_container ? host->m_container->window() : nullptr;
    if (!window) {
        platform::log("Warning: Attempt to present %s on %s whose view is not in the window hierarchy!",
                      vc->typeName().c_str(), host->typeName().c_str());
        return;
    }
    // Pins the host and the window for the rest of this method, since the appearance callbacks
    // below may drop other references.
    auto keepHost = host->shared_from_this();
    auto windowKeep = std::static_pointer_cast<Window>(window->shared_from_this());
    host->m_presented = vc;
    // The links are set before the content view loads, so viewDidLoad already sees its presenter.
    vc->m_presenting = keepHost;
    vc->m_beingPresented = true;

    const auto style = vc->effectivePresentationStyle();
    // Only FullScreen counts as covering. OverFullScreen leaves the presenter in the window and
    // sends it no disappear calls.
    const bool covers = style == ModalPresentationStyle::FullScreen;
    auto content = vc->view();
    // What stands over a screen that still shows around it draws on the elevated backgrounds; full-screen
    // content is at the screen's own level.
    content->setElevatedLevel(style == ModalPresentationStyle::FormSheet ||
                              style == ModalPresentationStyle::PageSheet ||
                              style == ModalPresentationStyle::Popover);
    Rect wb = window->bounds();
    std::shared_ptr<View> container;
    switch (style) {
    case ModalPresentationStyle::FullScreen:
    case ModalPresentationStyle::OverFullScreen:
        content->setFrame(wb);
        container = content;
        break;
    case ModalPresentationStyle::FormSheet:
    case ModalPresentationStyle::PageSheet: {
        // The sheet stays centred, at its size for the window's size, through rotations.
        std::weak_ptr<ViewController> weakVc = vc;
        auto sheetFrame = [weakVc, style](Rect bounds) {
            Size s = style == ModalPresentationStyle::FormSheet
                         ? Size{540, 620}
                         : Size{std::min(bounds.width(), 768.0), bounds.height()};
            auto sheet = weakVc.lock();
            Size pref = sheet ? sheet->preferredContentSize() : Size{};
            if (style == ModalPresentationStyle::FormSheet && pref.width > 0 && pref.height > 0) s = pref;
            // Centres the sheet. In a 1024x768 window a form sheet of 540x620 sits at (242,74),
            // and a page sheet is min(1024,768) = 768 wide and 768 high, at (128,0).
            return Rect{(bounds.width() - s.width) / 2, (bounds.height() - s.height) / 2, s.width, s.height};
        };
        container = std::make_shared<LayoutView>(wb, [sheetFrame](View& self) {
            // The layout closure reruns on each resize of the dimming view, which keeps the sheet
            // centred after rotation.
            if (!self.subviews().empty()) self.subviews().front()->setFrame(sheetFrame(self.bounds()));
        });
        container->setAccessibilityIdentifier("dimming");
        container->setBackgroundColor(Color::white(0, 0.4));
        content->setFrame(sheetFrame(wb));
        container->addSubview(content);
        break;
    }
    case ModalPresentationStyle::Popover: {
        std::weak_ptr<ViewController> weakPopover = vc;
        container = std::make_shared<LayoutView>(wb, [weakPopover](View& self) {
            auto popover = weakPopover.lock();
            if (popover && !self.subviews().empty())
                self.subviews().front()->setFrame(popoverFrame(*popover, self.bounds()));
        });
        container->setAccessibilityIdentifier("popoverBackground");
        content->setFrame(popoverFrame(*vc, wb));
        if (vc->m_popover.backgroundColor) content->setBackgroundColor(vc->m_popover.backgroundColor);
        // The background colour is applied before the card styling.
        styleAsPopoverCard(*content);
        container->addSubview(content);
        std::weak_ptr<ViewController> weakVc = vc;
        auto outside = GestureRecognizer::tap("dismissPopover", [weakVc](GestureRecognizer&) {
            auto p = weakVc.lock();
            // Ignores taps once the popover is no longer presented, so a second tap does not
            // dismiss it again.
            if (!p || !p->presentingViewController()) return;
            auto didDismiss = p->m_popover.didDismiss;
            p->dismissViewController(true);
            if (didDismiss) didDismiss();
        });
        std::weak_ptr<View> weakContent = content;
        // Restricts the tap to touches outside the popover's content, so taps inside reach the
        // content instead.
        outside->shouldReceiveTouch = [weakContent](GestureRecognizer&, View& touched) {
            auto c = weakContent.lock();
            return !c || !touched.isDescendantOf(c.get());
        };
        container->addGestureRecognizer(outside);
        break;
    }
    }
    vc->m_container = container;
    window->addSubviewBelowAlerts(container);

    // The order is: the host begins to disappear, the new content appears fully, and then the
    // host's view leaves the window and the host finishes disappearing.
    if (covers) host->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    vc->endAppearanceTransition();
    if (covers) {
        // The platform takes a covered presenter's view out of the window.
        if (host->m_container) host->m_container->removeFromSuperview();
        host->endAppearanceTransition();
    }
    vc->m_beingPresented = false;
    Application::shared().presentationsChanged();
    if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* root = presentationRoot();
    ViewController* host = nullptr;
    if (root->m_presented)
        host = root;
    else if (auto p = root->m_presenting.lock())
        host = p.get();
    if (!host) {
        if (completion) completion();
        return;
    }
    host->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    // Pins the host, because the controllers released below may hold its last strong reference.
    auto keepHost = shared_from_this();
    std::vector<std::shared_ptr<ViewController>> chain;
    // Collects the whole stack above this host. If A presents B and B presents C, the chain is [B,
    // C], so dismissing from A removes both.
    for (auto p = m_presented; p; p = p->m_presented)
        chain.push_back(p);
    if (chain.empty()) {
        if (completion) completion();
        return;
    }
    // The window is found through the lowest presented container, and it is pinned while views are
    // removed.
    Window* window = chain.front()->m_container ? chain.front()->m_container->window() : nullptr;
    std::shared_ptr<View> windowKeep = window ? window->shared_from_this() : nullptr;

    // Topmost first: C begins disappearing before B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->m_beingDismissed = true;
        (*it)->beginAppearanceTransition(false, animated);
    }
    // The host comes back only if it had fully disappeared (a full-screen cover) and a window is
    // available to put it in.
    bool reappears = m_appearState == AppearState::Disappeared && window;
    if (reappears) beginAppearanceTransition(true, animated);

    if (window && m_container && !m_container->superview()) {
        // Puts the host's view back just below the lowest presented container. If that container
        // is not in the window, the view goes to the back.
        auto at = window->indexOfSubview(chain.front()->m_container.get());
        window->insertSubview(m_container, at ? *at : 0);
        // Resized to the window, which may have changed size while the host's view was out of it.
        m_container->setFrame(window->bounds());
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& vc = *it;
        if (vc->m_container) {
            vc->m_container->removeFromSuperview();
            // A sheet's or popover's container is ours; the content view stays the controller's.
            if (vc->m_container != vc->m_view && vc->m_view) vc->m_view->removeFromSuperview();
        }
        vc->m_container.reset();
        vc->m_presenting.reset();
        vc->m_presented.reset();
    }
    m_presented.reset();
    // The dismissed controllers finish topmost first, and the host's reappearance finishes last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->endAppearanceTransition();
        (*it)->m_beingDismissed = false;
    }
    if (reappears) endAppearanceTransition();
    Application::shared().presentationsChanged();
    if (completion) completion();
}

void ViewController::performSegue(const std::string& identifier, const std::any& sender) {
    Storyboard::performSegue(*this, identifier, sender);
}

} // namespace platform::ui
