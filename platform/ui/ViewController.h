#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StatusBarContent.h"
#include "platform/ui/TabBarItem.h"

namespace platform::ui {

class View;
class NavigationController;
class TabBarController;
class Storyboard;
struct StoryboardSegue;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, Popover, OverFullScreen };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

// Where a popover points and what it does when the user taps outside it.
struct PopoverPresentation {
    std::weak_ptr<View> sourceView;
    Rect sourceRect;
    std::weak_ptr<BarButtonItem> barButtonItem;
    std::optional<Color> backgroundColor;
    // On a phone a popover is shown full screen unless this is set (the delegate answering "none").
    bool keepsPopoverOnPhone = false;
    // Runs after a tap outside dismissed the popover.
    std::function<void()> didDismiss;
};

// A screen: owns its root view (loaded on first use) and hears the platform's lifecycle calls in the
// platform's order. Containers (navigation, tab bar, presentation) forward appearance calls to the
// controllers whose views they show. Always owned by std::shared_ptr.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The root view; the first call runs loadView and then viewDidLoad.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    // For loadView overrides.
    void setView(std::shared_ptr<View> view);

    // Lifecycle hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Before a rotation: the view's new size. Containers pass it on to their children.
    virtual void viewWillTransitionToSize(Size size);
    // The appearance (dark mode) changed. Containers pass it on. A controller out of the window when it
    // changed (a popover kept for its next showing, a screen taken off a stack) hears it as it comes back.
    virtual void traitCollectionDidChange();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // Rotation and status bar.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // The home indicator fades while the screen shown prefers it, and comes back for a moment on a touch.
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    // The style this screen asks of the status bar; none takes the application's (see Application).
    virtual std::optional<StatusBarContent> preferredStatusBarStyle() const { return std::nullopt; }
    // The answers above changed: the status bar follows, and the screens lay out again when its height
    // changed.
    void setNeedsStatusBarAppearanceUpdate();

    std::string typeName() const;
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    NavigationItem& navigationItem() { return *m_navigationItem; }
    const std::shared_ptr<NavigationItem>& navigationItemPtr() const { return m_navigationItem; }
    TabBarItem& tabBarItem() { return m_tabBarItem; }
    // A scroll view that is the view or its first subview is inset by the bars its containers draw
    // over it (on by default, as on the platform).
    bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsScrollInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { m_adjustsScrollInsets = a; }
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { m_hidesBottomBar = h; }
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(Size s) { m_preferredContentSize = s; }

    // Containment.
    ViewController* parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Appearance: what the platform calls on a controller whose view comes or goes.
    AppearState appearState() const { return m_appearState; }
    bool isVisible() const { return m_appearState == AppearState::Appeared; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isMovingToParentViewController() const { return m_movingTo; }
    bool isMovingFromParentViewController() const { return m_movingFrom; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Presentation.
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle s) { m_presentationStyle = s; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle s) { m_transitionStyle = s; }
    PopoverPresentation& popoverPresentation() { return m_popover; }
    // Transitions finish at once: the lifecycle calls run in order before this returns, and so does
    // the completion. Presenting from a controller that already presents one is refused and logged.
    virtual void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                       std::function<void()> completion = {});
    // Dismisses what this controller (or the controller presenting it) presents.
    virtual void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented.get(); }
    std::shared_ptr<ViewController> presentedViewControllerShared() const { return m_presented; }
    ViewController* presentingViewController() const;
    // The style the presentation really uses on this device (phones show sheets and popovers full screen).
    ModalPresentationStyle effectivePresentationStyle() const;

    // Storyboard.
    std::shared_ptr<Storyboard> storyboard() const { return m_storyboard; }
    const std::string& storyboardIdentifier() const { return m_storyboardId; }
    void performSegue(const std::string& identifier, const std::any& sender = {});
    virtual bool shouldPerformSegue(const std::string& /*identifier*/, const std::any& /*sender*/) {
        return true;
    }
    virtual void prepareForSegue(StoryboardSegue& /*segue*/, const std::any& /*sender*/) {}

    // The controller whose content is on screen below this one (nav top, selected tab), for forwarding.
    virtual std::vector<ViewController*> appearanceChildren() const;
    // The controller that decides about rotation and the status bar for this one.
    virtual const ViewController* childForRotation() const { return nullptr; }
    // The controller whose style the status bar takes for this one. Only a full-screen presentation takes
    // the status bar over, and the deciding controller is found above; below it a container answers with
    // the child it shows, never a sheet or popover presented over it.
    virtual const ViewController* childForStatusBarStyle() const { return childForRotation(); }

    // This object as one of the interfaces it implements (a data source, a delegate).
    template <class T> std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

protected:
    void setParent(ViewController* parent);

private:
    friend class Storyboard;
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;
    friend class Presenter;

    ViewController* presentationRoot();
    void dismissPresented(bool animated, std::function<void()> completion);
    // The view that stands in the window for this presentation (the view, or its sheet/popover container).
    std::shared_ptr<View> presentationContainer() const { return m_container; }

    std::shared_ptr<View> m_view;
    bool m_loading = false;
    std::optional<std::string> m_title;
    std::shared_ptr<NavigationItem> m_navigationItem;
    TabBarItem m_tabBarItem;
    bool m_hidesBottomBar = false;
    bool m_adjustsScrollInsets = true;
    std::vector<std::shared_ptr<BarButtonItem>> m_toolbarItems;
    Size m_preferredContentSize;

    ViewController* m_parent = nullptr; // not owned: the parent owns this controller
    std::vector<std::shared_ptr<ViewController>> m_children;

    AppearState m_appearState = AppearState::Disappeared;
    // The appearance the view was last drawn for: its loading, or the last change the controller heard.
    std::optional<bool> m_drawnDark;
    bool m_transitionAnimated = false;
    bool m_movingTo = false, m_movingFrom = false, m_beingPresented = false, m_beingDismissed = false;

    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    PopoverPresentation m_popover;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    std::shared_ptr<View> m_container;

    std::shared_ptr<Storyboard> m_storyboard;
    std::string m_storyboardId;
};

} // namespace platform::ui
