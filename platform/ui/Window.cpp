#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

Window::Window() : View(Screen::main().bounds()) {}
Window::Window(Rect frame) : View(frame) {}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    setNeedsDisplay();
    if (root == m_root) return;
    auto keep = shared_from_this();
    auto old = m_root;
    const bool visible = isKeyWindow();
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (root && visible) root->beginAppearanceTransition(true, false);
    if (old) {
        // What the old root presented goes with it.
        if (old->presentedViewController()) old->dismissViewController(false);
        if (old->m_container) old->m_container->removeFromSuperview();
        old->m_container.reset();
    }
    m_root = std::move(root);
    // The root's view loads once the window shows, so that what launch sets up before it (the bars'
    // appearance) reaches it.
    if (visible) installRootView();
    if (old && visible) old->endAppearanceTransition();
    if (m_root && visible) m_root->endAppearanceTransition();
    if (visible) Application::shared().presentationsChanged();
}

void Window::addSubviewBelowAlerts(std::shared_ptr<View> view) {
    const auto& views = subviews();
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i] != view && Presenter::shared().isAlertView(views[i].get())) {
            insertSubview(std::move(view), i);
            return;
        }
    }
    addSubview(std::move(view));
}

void Window::installRootView() {
    if (!m_root || m_root->m_container) return;
    auto v = m_root->view();
    v->setFrame(bounds());
    insertSubview(v, 0);
    m_root->m_container = v;
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::layoutSubviews() {
    // Full-window children (the root view, sheets' dimming, alerts) follow the window's size.
    Rect b = bounds();
    if (m_root) {
        if (auto v = m_root->viewIfLoaded(); v && v->superview() == this) v->setFrame(b);
    }
    for (auto& s : subviews()) {
        const auto& id = s->accessibilityIdentifier();
        if (s->viewController() || id == "dimming" || id == "popoverBackground" || id == "alertOverlay" ||
            id == "launchAd")
            s->setFrame(b);
    }
}

void Window::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
    if (style == m_interfaceStyle) return;
    m_interfaceStyle = style;
    // The key window's style is the appearance everything is drawn in; another window's shows once it is key.
    if (isKeyWindow()) Application::shared().keyWindowStyleChanged();
}

bool Window::isDarkAppearance() const {
    if (m_interfaceStyle == UserInterfaceStyle::Unspecified || Device::current().systemMajorVersion() < 13)
        return Device::current().isSystemDarkMode();
    return m_interfaceStyle == UserInterfaceStyle::Dark;
}

} // namespace platform::ui
