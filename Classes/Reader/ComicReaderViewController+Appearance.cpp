// The reader's appearance: its background in dark mode and the window appearance night mode forces.
#include "Classes/App/DarkModel.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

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

void ComicReaderViewController::takeWindowAppearance() {
    auto window = Application::shared().keyWindow();
    if (!window || m_applicationInterfaceStyle) return;
    m_applicationInterfaceStyle = static_cast<int>(window->overrideUserInterfaceStyle());
    if (m_readerInterfaceStyle)
        window->setOverrideUserInterfaceStyle(static_cast<UserInterfaceStyle>(*m_readerInterfaceStyle));
}

void ComicReaderViewController::giveWindowAppearanceBack() {
    auto window = Application::shared().keyWindow();
    if (!window || !m_applicationInterfaceStyle) return;
    const auto forced = window->overrideUserInterfaceStyle();
    const auto application = static_cast<UserInterfaceStyle>(*m_applicationInterfaceStyle);
    m_readerInterfaceStyle =
        forced != application ? std::optional<int>(static_cast<int>(forced)) : std::nullopt;
    window->setOverrideUserInterfaceStyle(application);
    m_applicationInterfaceStyle.reset();
}
