// The reader's appearance: its background in dark mode, whether the system's or the one night mode forces.
#include "Classes/App/DarkModel.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

void ComicReaderViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (Device::current().systemMajorVersion() < 13 || !isViewLoaded()) return;
    // The black background is the reader's own setting: back in the light appearance it is black again,
    // not the white of the pair, and the pages shown take their background for the appearance now.
    const bool black = readerparts::pref(kBlackBgInReader);
    view()->setBackgroundColor(DarkModel::adaptColor(black ? Color::black() : Color::white(1),
                                                     Color::system(SystemColor::SystemBackground)));
    changePagesBgColor(black);
}
