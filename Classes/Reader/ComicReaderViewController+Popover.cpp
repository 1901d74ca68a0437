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
    if (m_bookPageSettings) presentation.sourceRect = m_bookPageSettings->bounds();
    // The popover's frame behind the clear panel: opaque, so the page does not show through the icons.
    presentation.backgroundColor = Color::white(0.1);
    presentation.keepsPopoverOnPhone = true;
    ViewController* presenter =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(panel, true);
    if (!panel->presentingViewController()) return;
    m_sharePopOver = panel;
    if (!m_bookPageSettings) return;
    // The panel opens above the settings button. Where it would cover the page label or the status strip,
    // it reaches up from the label's top instead; where that leaves no room either (a short screen in
    // landscape), it points at the button alone, inside the screen.
    auto place = [&](Rect anchor) {
        presentation.sourceRect = anchor;
        if (auto container = panel->view()->superviewShared()) {
            container->setNeedsLayout();
            container->layoutIfNeeded();
        }
    };
    const Rect button = m_bookPageSettings->bounds();
    for (const Rect& anchor : {button, popoverAnchor()}) {
        place(anchor);
        if (isInsideItsWindow(*panel->view()) && !coversReadersInfo(*panel->view())) return;
    }
    place(button);
}

// Whether the view lies over the page label or the status strip while either shows.
bool ComicReaderViewController::coversReadersInfo(const View& v) const {
    const Rect r = v.convertRectTo(v.bounds(), nullptr);
    for (const auto& info : {std::static_pointer_cast<View>(m_pageIndicatorLabel),
                             std::static_pointer_cast<View>(m_statusLabel)}) {
        if (!info || info->isHidden() || info->alpha() <= 0 || !info->window()) continue;
        if (r.intersects(info->convertRectTo(info->bounds(), nullptr))) return true;
    }
    return false;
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
