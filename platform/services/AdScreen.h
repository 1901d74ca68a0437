#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ViewController;
}

namespace platform {

// What tells one stand-in ad page from another: an interstitial's screen and a banner's landing page
// share their shape (a headline and a caption across the middle, "Close" at the top right where a
// person expects it) and differ in names, texts and colours.
struct AdScreenLook {
    std::string typeName;        // the display's type for the page
    std::string accessibilityId; // the page's; the close button's is this with "Close" after it
    ui::Color background;
    std::string headline;
    double headlineSize = 24;
    ui::Color headlineColor;
    std::string headlineAccessibilityId; // empty: none
    double headlineTop = -44;            // from the middle of the page; the caption sits 44 below it
    std::string caption;
    ui::Color captionColor;
    std::string closeTitle;
    ui::Color closeBackground;
};

// A centred one-line label of an ad's, found again by its tag.
std::shared_ptr<ui::Label> makeAdLabel(int tag, const std::string& text, ui::Font font, ui::Color color);

// Whether a screen is one an ad service put up over the application: an interstitial or a followed
// banner's landing page.
bool isAdScreen(const ui::ViewController& screen);

// The page's view; a tap on its close button calls `close`.
std::shared_ptr<ui::View> makeAdScreen(const AdScreenLook& look, std::function<void()> close);

} // namespace platform
