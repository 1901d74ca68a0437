// Crop and share, the page report mail, album saves and the landscape tip for small phones.

#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;

namespace {

constexpr const char* kIphoneLandscapeReadTip = "iphoneLandscapeReadTip";
constexpr double kSmallPhoneLongSide = 568;
constexpr double kTipDuration = 3.0;
constexpr double kTipFontSize = 20;

} // namespace

void ComicReaderViewController::cropImage() {}

void ComicReaderViewController::showLandscapeReadingTip4SmallPhone() {
    if (Device::current().isPad() || Device::current().longSide() > kSmallPhoneLongSide) return;
    // Tried again at the next reader when the phone is held sideways already.
    if (isLandscape(Screen::main().interfaceOrientation())) return;
    Toast::show(*view(), kLandscapeTipText, kTipDuration, ToastPosition::Bottom, Font::boldSystem(kTipFontSize));
    auto& prefs = platform::Preferences::standard();
    prefs.setBool(kIphoneLandscapeReadTip, true);
    prefs.synchronize();
}
