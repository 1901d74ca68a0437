/*
 * Gives the library's sheet screens their shared behaviour. installSheetGestures wires a right
 * swipe to handleSwipeFrom and builds a tap-outside watcher. viewDidAppear attaches the watcher on
 * a tablet and viewWillDisappear detaches it, so it listens only while the screen is visible.
 * Rotation answers and dismissal go through the navigation container when there is one.
 */
#include "Classes/Library/LibrarySheetController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapBehindDismissal.h"
#include "platform/ui/View.h"

using namespace platform::ui;

LibrarySheetController::LibrarySheetController() = default;
LibrarySheetController::~LibrarySheetController() = default;

void LibrarySheetController::installSheetGestures(Sheet sheet,
                                                  std::function<void(LibrarySheetController&)> close) {
    // shared_from_this requires the screen to be owned by a shared_ptr already. The closures keep
    // only a weak pointer, so a gesture arriving after the screen is gone does nothing.
    std::weak_ptr<LibrarySheetController> weakSelf =
        std::static_pointer_cast<LibrarySheetController>(shared_from_this());
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleSwipeFrom(g);
        }));
    m_tapBehind = std::make_unique<TapBehindDismissal>(
        "tapBehindDetected:",
        [weakSelf, sheet]() -> View* {
            auto self = weakSelf.lock();
            if (!self) return nullptr;
            // With Container but no navigation, or with OwnView, the tap is measured against this
            // screen's view. Once the screen is gone the result is nullptr.
            auto* navigation = sheet == Sheet::Container ? self->navigationController() : nullptr;
            return navigation ? navigation->view().get() : self->view().get();
        },
        [weakSelf, close = std::move(close)] {
            if (auto self = weakSelf.lock()) close(*self);
        });
}

void LibrarySheetController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Only a tablet attaches the watcher, and only when installSheetGestures has run; a screen
    // that never installed gestures has no watcher.
    if (Device::current().isPad() && m_tapBehind) m_tapBehind->attach(*view());
}

void LibrarySheetController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Detaches on every device, not only on a tablet.
    if (m_tapBehind) m_tapBehind->detach();
}

bool LibrarySheetController::shouldAutorotate() const {
    if (Device::current().isPad()) return true;
    // On a phone it rotates only while the status bar is landscape, which lets it return to
    // portrait but not leave it.
    return isLandscape(Application::shared().statusBarOrientation());
}

unsigned LibrarySheetController::sheetOrientations(RotatesAlone alone) const {
    if (Device::current().isPad()) return OrientationMask::All;
    if (alone == RotatesAlone::No) return OrientationMask::Portrait;
    auto* navigation = navigationController();
    // Example on a phone with Yes: a screen presented inside its own navigation (one controller)
    // gets All. Once pushed onto another screen (two or more controllers) it gets Portrait.
    return navigation && navigation->viewControllers().size() == 1 ? OrientationMask::All
                                                                   : OrientationMask::Portrait;
}

void LibrarySheetController::handleSwipeFrom(GestureRecognizer&) {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void LibrarySheetController::tapBehindDetected(GestureRecognizer& sender) {
    // Requires installSheetGestures to have run first, since m_tapBehind is dereferenced here
    // without a check.
    m_tapBehind->tapBehindDetected(sender);
}

void LibrarySheetController::dismissSheet() {
    if (auto* navigation = navigationController())
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}
