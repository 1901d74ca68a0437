// The screen of a shown stand-in ad: dark, the service's name in the middle, "Close" at the top right.

#include <memory>

#include "platform/services/AdNetwork.h"
#include "platform/services/AdScreen.h"

namespace platform {

using namespace ui;

void InterstitialAdViewController::loadView() {
    AdScreenLook look;
    look.typeName = "InterstitialAdView";
    look.accessibilityId = "interstitialAd";
    look.background = Color::rgb255(24, 24, 28);
    look.headline = m_network ? m_network->displayName() : std::string("Advertisement");
    look.headlineSize = 28;
    look.headlineColor = Color::white(1);
    look.headlineAccessibilityId = "interstitialAdNetwork";
    look.headlineTop = -40;
    look.caption = "Advertisement";
    look.captionColor = Color::white(0.7);
    look.closeTitle = kCloseTitle;
    look.closeBackground = Color::white(1, 0.2);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    setView(makeAdScreen(look, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<InterstitialAdViewController>(weakSelf.lock()))
            self->close();
    }));
}

} // namespace platform
