#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class ScrollView;

// The colours every navigation bar takes when its container's view loads. The application sets them once
// at launch, so a container made anywhere later (a presented search, a sheet) looks like the others.
// Main thread only.
struct NavigationBarAppearance {
    std::optional<Color> barTint;
    std::optional<Color> tint;
    std::optional<Color> titleColor;
};

// A stack of controllers under a navigation bar. Push, pop and replace call the lifecycle on both sides
// (the leaving top: will/did disappear; the new top: will/did appear) while the container is on screen;
// off screen they only change the stack, and the top appears with the container.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);

    static NavigationBarAppearance& barAppearance();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    virtual void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    // The popped controller; none when only the root is left.
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);

    NavigationBar& navigationBar() { return *m_bar; }
    const std::shared_ptr<NavigationBar>& navigationBarPtr() const { return m_bar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar() { return *m_toolbar; }
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // Redraws the bars from the top controller (its navigation item and toolbar items).
    void refreshBars();
    // Insets the top controller's scroll view by the part of it the bars cover (see
    // ViewController::automaticallyAdjustsScrollViewInsets); run by every layout of the content, and by
    // the scroll view itself whenever it moves or resizes after that.
    void adjustScrollViewInsets();
    // The part of the scroll view the bars drawn over this container cover where it stands now; nullopt
    // while it is not inside this container's view.
    std::optional<EdgeInsets> barInsetFor(const ScrollView& scroll) const;

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;
    const ViewController* childForRotation() const override { return visibleViewController(); }
    const ViewController* childForStatusBarStyle() const override { return topViewController(); }
    // Rotation questions go to the visible controller, as every navigation container here answers them.
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool prefersStatusBarHidden() const override;

private:
    void transition(std::vector<std::shared_ptr<ViewController>> newStack, bool animated);
    void showTop();

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<Toolbar> m_toolbar;
    std::shared_ptr<View> m_content;
    // The scroll view this container insets, which asks it again as it moves.
    std::weak_ptr<ScrollView> m_insetScroll;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
};

} // namespace platform::ui
