#pragma once

#include <memory>

#include "platform/ui/Device.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

// The root of a view tree on the screen. Its root controller's view fills it; presented controllers,
// alerts and overlays are added above.
class Window : public View {
public:
    Window();
    explicit Window(Rect frame);

    std::shared_ptr<ViewController> rootViewController() const { return m_root; }
    // Replaces the root; while the window is key the old root disappears and the new one appears. The
    // root's view loads once the window becomes key (at once when it already is).
    void setRootViewController(std::shared_ptr<ViewController> root);
    // Makes this the application's key window; the root controller appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // Adds a view above everything but the alerts on this window: alerts stay frontmost, as they do in
    // their own window on the platform.
    void addSubviewBelowAlerts(std::shared_ptr<View> view);

    // The appearance forced on everything in this window; Unspecified follows the system's. On the key
    // window a new style that changes what is drawn tells every screen shown once (Application::setDarkMode).
    UserInterfaceStyle overrideUserInterfaceStyle() const { return m_interfaceStyle; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
    // Whether the window is drawn dark: its forced style, else the system's appearance.
    bool isDarkAppearance() const;

    void layoutSubviews() override;

private:
    friend class Application;
    // Loads the root controller's view and puts it below everything else on the window.
    void installRootView();

    std::shared_ptr<ViewController> m_root;
    UserInterfaceStyle m_interfaceStyle = UserInterfaceStyle::Unspecified;
};

} // namespace platform::ui
