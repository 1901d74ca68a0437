// The reader's settings popover: opened from the settings button, dismissed by the reload and the
// settings hand-off.

#include "Classes/Reader/ComicReaderViewController.h"

using namespace platform::ui;

void ComicReaderViewController::showPageSettingPopOver() {}

void ComicReaderViewController::dismissSharePopOver() {
    auto popover = m_sharePopOver.lock();
    if (popover && popover->presentingViewController()) popover->dismissViewController(true);
}
