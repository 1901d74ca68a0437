/*
 * Turns each download event into something the user sees. DiskFull becomes a modal alert, and
 * AllDone becomes a timed toast over the key window's root view. No state is kept between events.
 */
#include "Classes/App/DownloadEventPresenter.h"

#include <string>

#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

void DownloadEventPresenter::downloadEventReported(DownloadEvent event) {
    switch (event) {
    case DownloadEvent::DiskFull:
        showDiskFullAlert();
        break;
    case DownloadEvent::AllDone:
        showAllDoneToast();
        break;
    }
}

void DownloadEventPresenter::showDiskFullAlert() {
    // The title and message are looked up as localization keys here, while the button title is
    // used exactly as given.
    auto alert = platform::ui::AlertController::alertView(platform::localizedString(kDiskFullTitleKey),
                                                          platform::localizedString(kDiskFullMessageKey),
                                                          std::string(kDiskFullButtonTitle), {}, 0, {});
    alert->show();
}

void DownloadEventPresenter::showAllDoneToast() {
    // Walks key window, then root controller, then its view; if any link is missing the toast is
    // silently dropped rather than shown elsewhere.
    auto window = platform::ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto view = root ? root->view() : nullptr;
    if (!view) return;
    // Picks bold 30 on a tablet and 25 on a phone; the device check happens on every toast.
    const double size =
        platform::ui::Device::current().isPad() ? kDoneToastFontSizePad : kDoneToastFontSizePhone;
    platform::ui::Toast::show(*view, platform::localizedString(kDownloadDoneKey), kDoneToastDuration,
                              platform::ui::ToastPosition::Center, platform::ui::Font::boldSystem(size));
}
