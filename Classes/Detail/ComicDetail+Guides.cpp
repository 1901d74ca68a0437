// The detail screen's one-time guides: the swipe-back hint and the tour of its items.
#include <algorithm>

#include "Classes/App/Common.h"
#include "Classes/Detail/ComicDetail.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

using namespace platform::ui;

namespace {

constexpr Size kGestureImageSize{44, 32};
constexpr double kPadGestureScale = 1.6;
// The bundle has no gesture picture: a right arrow in its place.
constexpr const char* kGestureGlyph = "ion-ios-arrow-forward";

// The tour's messages, in the order of the items they point at.
constexpr const char* kTourMessageKeys[] = {"guide_detail", "guide_related_manga", "guide_fav",
                                            "guide_lastread", "guide_bookmark"};

} // namespace

void ComicDetail::showGuidIfNeeded() {
    auto& preferences = platform::Preferences::standard();
    if (preferences.boolForKey(kSliddingGuideKey)) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    const double scale = Device::current().isPad() ? kPadGestureScale : 1;
    const Size imageSize{kGestureImageSize.width * scale, kGestureImageSize.height * scale};
    auto image = std::make_shared<ImageView>(Rect{{0, 0}, imageSize});
    image->setImage(IconFont::image(kGestureGlyph, imageSize.height, Color::white(1), imageSize));
    auto box = std::make_shared<View>(Rect{0, 0, imageSize.width + 30, imageSize.height + 20});
    box->setBackgroundColor(Color::black().withAlpha(0.8));
    box->setCornerRadius(10);
    box->setShadow({Color::black(), 0.8, 6, {4, 4}});
    box->setUserInteractionEnabled(false);
    box->setAccessibilityIdentifier("detailGestureHint");
    image->setCenter(box->bounds().center());
    box->addSubview(image);
    auto host = navigation->view();
    // On load the screen's view is not in place yet; it is about to fill the navigation view.
    auto own = view();
    const bool placed = own->superview() && own->bounds().width() > 0;
    box->setCenter(placed ? own->convertRectTo(own->bounds(), host.get()).center() : host->bounds().center());
    host->addSubview(box);
    m_gestureHint = box;
    std::weak_ptr<View> weakBox = box;
    platform::DispatchQueue::main()->asyncAfter(kGestureHintDuration, [weakBox] {
        if (auto shown = weakBox.lock()) shown->removeFromSuperview();
    });
    preferences.setBool(kSliddingGuideKey, true);
    preferences.synchronize();
}

void ComicDetail::showTourIfNeeded() {
    if (m_hint) return;
    auto& preferences = platform::Preferences::standard();
    if (preferences.boolForKey(kGuideDetailKey)) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    // The bars' items are in place before the overlay asks where they are.
    navigation->view()->layoutIfNeeded();
    std::vector<std::string> messages;
    for (const char* key : kTourMessageKeys)
        messages.push_back(platform::localizedString(key));
    m_hintViewCount = 0;
    m_hint = HintOverlay::show(*navigation->view(), std::move(messages), sharedAs<HintOverlayDelegate>());
    // Set as the tour starts: a tour cut short by the end of the process does not come back.
    preferences.setBool(kGuideDetailKey, true);
    preferences.synchronize();
}

void ComicDetail::closeGuides() {
    // Left over the navigation's view they would cover the screen below, and the tour would take its taps.
    if (m_gestureHint) m_gestureHint->removeFromSuperview();
    if (m_hint) m_hint->close();
}

void ComicDetail::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    fitRowsToGridWidth();
    placeFailureViews();
    // The tour keeps covering the turned screen, its rings on the items where they now are.
    if (m_hint) m_hint->fitHost();
}

std::vector<Rect> ComicDetail::hintOverlaySpotlights(HintOverlay& overlay, int index) {
    std::optional<Rect> inWindow;
    auto barItem = [](const std::shared_ptr<BarButtonItem>& item) -> std::optional<Rect> {
        if (!item || !item->view()) return std::nullopt;
        return Common::uiBarButtonRect(*item);
    };
    auto button = [](const std::shared_ptr<Button>& b) -> std::optional<Rect> {
        if (!b) return std::nullopt;
        return b->convertRectTo(b->bounds(), nullptr);
    };
    switch (index) {
    case 0:
        inWindow = barItem(m_mutiSelectBtn);
        break;
    case 1:
        inWindow = barItem(m_relatedMoreBarItem);
        break;
    case 2:
        inWindow = button(m_favoriteButton);
        break;
    case 3:
        inWindow = button(m_continueReadBtn);
        break;
    case 4:
        inWindow = barItem(m_bookMarkBtn);
        break;
    default:
        break;
    }
    m_hintViewCount = index + 1;
    if (!inWindow) return {};
    const Rect frame = overlay.convertRectFrom(*inWindow, nullptr);
    return {Rect{frame.midX(), frame.midY(), std::min(frame.width(), kSpotlightMaxRadius), frame.height()}};
}

void ComicDetail::hintOverlayDidClose(HintOverlay&) {
    m_hint.reset();
}
