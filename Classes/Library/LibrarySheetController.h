#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace platform::ui {
class GestureRecognizer;
class TapBehindDismissal;
} // namespace platform::ui

// What the More menu, the settings, About and the backup screen share. On a tablet each is a sheet that
// turns with the device and that a tap outside closes (the watcher is on while the screen shows); on a
// phone it turns only to leave landscape. A swipe to the right runs handleSwipeFrom, by default going
// back in the navigation.
class LibrarySheetController : public platform::ui::ViewController {
public:
    LibrarySheetController();
    ~LibrarySheetController() override;

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override;

    virtual void handleSwipeFrom(platform::ui::GestureRecognizer& sender);
    void tapBehindDetected(platform::ui::GestureRecognizer& sender);
    platform::ui::TapBehindDismissal& tapBehind() { return *m_tapBehind; }
    // Dismisses the navigation container, or this screen when it has none.
    void dismissSheet();

protected:
    // What a tap outside measures against: the navigation container's view when there is one (the sheet
    // a tablet shows), or this screen's view.
    enum class Sheet { Container, OwnView };
    enum class RotatesAlone { No, Yes };

    // Adds the swipe to the right and the tap-outside watcher, which runs `close` on this screen.
    void installSheetGestures(Sheet sheet, std::function<void(LibrarySheetController&)> close);
    // Every orientation on a tablet; on a phone portrait, or every orientation when `alone` and the
    // screen is the only one in its navigation (opened by itself rather than pushed).
    unsigned sheetOrientations(RotatesAlone alone) const;

private:
    std::unique_ptr<platform::ui::TapBehindDismissal> m_tapBehind;
};
