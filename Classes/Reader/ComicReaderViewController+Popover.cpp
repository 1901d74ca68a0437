// The reader's settings popover: opened from the settings button, dismissed by the reload and the
// settings hand-off.

#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

void ComicReaderViewController::showPageSettingPopOver() {
    if (sharePopOver()) return;
    auto panel = pageSettingPopViewController::fromLayout();
    panel->setPopViewDelegate(std::static_pointer_cast<ComicReaderViewController>(shared_from_this()));
    const Rect frame = panel->view()->frame();
    panel->setPreferredContentSize(frame.size);
    panel->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto& presentation = panel->popoverPresentation();
    presentation.sourceView = m_bookPageSettings;
    if (m_bookPageSettings) presentation.sourceRect = popoverAnchor();
    // The popover's frame behind the clear panel.
    presentation.backgroundColor = Color::white(0.1, 0.6);
    presentation.keepsPopoverOnPhone = true;
    ViewController* presenter =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(panel, true);
    if (!panel->presentingViewController()) return;
    m_sharePopOver = panel;
    // On a short screen in landscape there is no room for the panel above the page label: it points at
    // the button alone then, over the label, rather than leave part of itself past the screen's edge.
    if (m_bookPageSettings && !isInsideItsWindow(*panel->view())) {
        presentation.sourceRect = m_bookPageSettings->bounds();
        if (auto container = panel->view()->superviewShared()) {
            container->setNeedsLayout();
            container->layoutIfNeeded();
        }
    }
}

bool ComicReaderViewController::isInsideItsWindow(const View& v) {
    const auto* window = v.window();
    if (!window) return true;
    const Rect r = v.convertRectTo(v.bounds(), nullptr);
    const Rect screen = window->bounds();
    return r.minX() >= screen.minX() && r.minY() >= screen.minY() && r.maxX() <= screen.maxX() &&
           r.maxY() <= screen.maxY();
}

std::shared_ptr<ViewController> ComicReaderViewController::sharePopOver() const {
    auto popover = m_sharePopOver.lock();
    return popover && popover->presentingViewController() ? popover : nullptr;
}

void ComicReaderViewController::dismissSharePopOver() {
    auto popover = m_sharePopOver.lock();
    if (popover && popover->presentingViewController()) popover->dismissViewController(true);
}

Rect ComicReaderViewController::popoverAnchor() const {
    const Rect button = m_bookPageSettings->bounds();
    const auto& label = m_pageIndicatorLabel;
    if (!label || label->isHidden() || label->alpha() <= 0) return button;
    // The panel opens above the settings button; reaching up to the page label's top edge keeps the
    // label, which sits just above the toolbar, readable while the panel is open.
    const double labelTop = label->convertRectTo(label->bounds(), m_bookPageSettings.get()).minY();
    if (labelTop >= button.minY()) return button;
    return {button.minX(), labelTop, button.width(), button.maxY() - labelTop};
}
