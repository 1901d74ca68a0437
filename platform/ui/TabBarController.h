#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// Tabs of controllers; only the selected one's view is shown, and switching tabs runs the lifecycle
// on both while the container is on screen.
class TabBarController : public ViewController {
public:
    TabBarController();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_tabs; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    int selectedIndex() const { return m_selected; }
    // Programmatic selection: the delegate is not asked.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    // The user's tap on a tab: asks the delegate, selects, tells the delegate.
    bool userSelectTab(int index);

    TabBar& tabBar() { return *m_tabBar; }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { m_delegate = std::move(d); }

    // Lays out the selected view and hides the bar under a pushed controller that asks for it.
    void relayout();

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;
    const ViewController* childForRotation() const override { return selectedViewController(); }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool prefersStatusBarHidden() const override { return false; }

private:
    void show();

    std::vector<std::shared_ptr<ViewController>> m_tabs;
    int m_selected = -1;
    std::shared_ptr<TabBar> m_tabBar;
    std::shared_ptr<View> m_content;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
};

} // namespace platform::ui
