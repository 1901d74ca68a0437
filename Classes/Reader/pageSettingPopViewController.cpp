/*
 * Builds and runs the reader's settings panel. loadView lays out the icon buttons, the slider and
 * the tablet row. viewDidLoad then loads the icons, builds the two segmented controls and sets
 * every control from the stored preferences. Each handler reads the current preference, updates
 * the controls it affects, writes and synchronizes the new value, then asks the PopViewDelegate to
 * rebuild the reader. viewDidLoad must run before any handler, because it fills m_images, creates
 * the segmented controls and sets the slider's range.
 */
#include "Classes/Reader/pageSettingPopViewController.h"

#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/ScreenBrightness.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/IndicatorSegmentedControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

// Preference keys. Stored values are looked up by these exact strings, so renaming one stops the
// saved setting from being read.
constexpr const char* kIsContinualScroll = "isContinualScroll";
constexpr const char* kIsScrollMode = "isScrollMode";
constexpr const char* kIsScrollHorizontally = "isScrollHorizontally";
constexpr const char* kIsScrollToLeft = "isScrollToLeft";
// Set when switching to vertical paging turns a right-to-left order off. A later return to
// horizontal checks it and brings the reversed order back.
constexpr const char* kIsScrollToLeftModified = "isScrollToLeftModified";
constexpr const char* kSinglePageInLandscape = "singlePageInLandscape";
constexpr const char* kNightModeEnabled = "night_mode_enabled";
// The slider's night-dimming strength, between 0 and 1. Only barDragEnd writes it, so until a
// night-mode drag ends it is absent and kNightDefault is used.
constexpr const char* kNightModeAlpha = "night_mode_ALPHA";
constexpr const char* kLockOrientation = "lockSrcreenOritation";
constexpr const char* kLockLandscape = "lockLandscape";

// Dimming strength used while nothing has been stored under kNightModeAlpha.
constexpr double kNightDefault = 0.5;
// Side of each square icon button. slot() puts columns 58 apart, which leaves 12 between buttons.
constexpr double kButtonSide = 46;

const Color kSkyBlue = Color::rgb255(0, 178, 238);
const Color kModeBorder = Color::rgb255(49, 153, 211);

platform::Preferences& prefs() {
    return platform::Preferences::standard();
}
bool pref(const char* key) {
    return prefs().boolForKey(key);
}
void store(const char* key, bool value) {
    prefs().setBool(key, value);
}
void synchronize() {
    prefs().synchronize();
}

// Anything that is not a pad counts as a phone, so it gets the phone layout and the phone-only
// rules.
bool isPhone() {
    return !Device::current().isPad();
}
bool inLandscape() {
    return isLandscape(Screen::main().interfaceOrientation());
}

// A white icon-font glyph in a size × size square, kept optional as IconFont::image returns it.
std::optional<Image> glyph(const char* name, double size) {
    return IconFont::image(name, size, Color::white(1), Size{size, size});
}

// Bundled artwork is made white so it can later be re-tinted grey when disabled or sky blue when
// selected.
Image bundle(const char* name) {
    return Image::named(name).tinted(Color::white(1));
}

double brightness() {
    return platform::ScreenBrightness::shared().brightness();
}

} // namespace

// The device picks the layout name, and the name alone then decides the panel height and whether
// the tablet row is shown.
std::shared_ptr<pageSettingPopViewController> pageSettingPopViewController::fromLayout() {
    return std::make_shared<pageSettingPopViewController>(isPhone() ? kPhoneLayout : kPadLayout);
}

pageSettingPopViewController::pageSettingPopViewController(std::string layoutName)
    : m_layoutName(std::move(layoutName)) {}

std::optional<Image> pageSettingPopViewController::moreIcon(double size, const Color& colour) {
    return IconFont::image("ion-ios-more", size, colour, Size{size, size});
}

// The grey copy shown on controls that cannot change in the current state. m_disableColor is set
// again at the start of viewDidLoad.
Image pageSettingPopViewController::disabled(const Image& image) const {
    return image.tinted(m_disableColor);
}

// The two layouts: a row of reload, lock, night and more buttons, the two segmented controls (placed in
// viewDidLoad) and the slider; a tablet adds a row of one/two pages, paging axis, order and mode buttons.
// The mode pair is kept without a place on either.
void pageSettingPopViewController::loadView() {
    // The name decides this, not the device: a controller built with kPadLayout on a phone still
    // shows the tablet row.
    const bool pad = m_layoutName == kPadLayout;
    // 280 leaves room for the tablet row at y 228. The phone panel ends just under the slider, at
    // 184 + 34 = 218.
    const double height = pad ? 280 : 228;
    auto root = std::make_shared<View>(Rect{0, 0, kWidth, height});
    setView(root);
    root->setAccessibilityIdentifier("settingsPanel");
    // Closures hold the controller weakly, so the controls owned by the view do not keep it alive.
    // A tap after it is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto button = [&](Rect frame, const char* id, const char* action,
                      void (pageSettingPopViewController::*handler)()) {
        auto b = std::make_shared<Button>(frame);
        b->setAccessibilityIdentifier(id);
        // The action name goes along with the closure. The closure calls the handler through the
        // member pointer only if the controller still exists.
        b->addAction(ControlEvent::TouchUpInside, action, [weak, handler](Control&) {
            if (auto self = std::static_pointer_cast<pageSettingPopViewController>(weak.lock()))
                ((*self).*handler)();
        });
        return b;
    };
    // Column n sits at x = 20 + 58n, giving 20, 78, 136 and 194. The fourth button ends at 240,
    // inside the 260-wide panel.
    auto slot = [](int column, double y) { return Rect{20 + column * 58.0, y, kButtonSide, kButtonSide}; };
    m_reloadBtn = button(slot(0, 2), "settingsReload",
                         "reloadBtnClicked:", &pageSettingPopViewController::reloadBtnClicked);
    m_lockScreenButton =
        button(slot(1, 2), "settingsLock",
               "lockScreenButtonClicked:", &pageSettingPopViewController::lockScreenButtonClicked);
    // The night and more buttons are wired when the view loads.
    m_nightModeControl = std::make_shared<Button>(slot(2, 2));
    m_nightModeControl->setAccessibilityIdentifier("settingsNight");
    m_moreSettings = std::make_shared<Button>(slot(3, 2));
    m_moreSettings->setAccessibilityIdentifier("settingsMore");
    for (const auto& b : {m_reloadBtn, m_lockScreenButton, m_nightModeControl, m_moreSettings})
        root->addSubview(b);

    // The slider spans x 20 to 240, under the two segmented controls that viewDidLoad places at y
    // 50 and y 117.
    m_slider = std::make_shared<Slider>(Rect{20, 184, 220, 34});
    m_slider->setAccessibilityIdentifier("settingsSlider");
    m_slider->addAction(ControlEvent::ValueChanged, "screenBrightnessSliderValueChanged:", [weak](Control&) {
        if (auto self = std::static_pointer_cast<pageSettingPopViewController>(weak.lock()))
            self->screenBrightnessSliderValueChanged();
    });
    root->addSubview(m_slider);

    // The tablet row is built on every device, so viewDidLoad and the handlers can update it
    // unconditionally. It becomes a subview only when pad.
    m_singlePageInlandscapeButton =
        button(slot(0, 228), "settingsPages", "singlePageInLandscapeButtonClicked:",
               &pageSettingPopViewController::singlePageInLandscapeButtonClicked);
    m_scrollDirectionButton = button(slot(1, 228), "settingsAxis", "scrollDicrectionButtonClicked:",
                                     &pageSettingPopViewController::scrollDicrectionButtonClicked);
    m_pageScrollDirectionButton = button(slot(2, 228), "settingsOrder", "pageScrollDirectionButtonClicked:",
                                         &pageSettingPopViewController::pageScrollDirectionButtonClicked);
    m_pageScrollModeButton =
        button(slot(3, 228), "settingsMode",
               "pageScrollModeButtonClicked:", &pageSettingPopViewController::pageScrollModeButtonClicked);
    if (pad)
        for (const auto& b : {m_singlePageInlandscapeButton, m_scrollDirectionButton,
                              m_pageScrollDirectionButton, m_pageScrollModeButton})
            root->addSubview(b);
    m_typePagecurlButton = button({20, 0, 100, 40}, "settingsCurl",
                                  "typePagecurl:", &pageSettingPopViewController::typePagecurl);
    m_typePageScrollButton =
        button({140, 0, 100, 40}, "settingsScroll", "typeScroll:", &pageSettingPopViewController::typeScroll);
}

// Fills m_images, which every later show() call and the segmented controls read. The phone gets a
// 46-point reload glyph, the tablet a 40-point one.
void pageSettingPopViewController::makeImages() {
    auto& i = m_images;
    i.sunImage = glyph("ion-ios-sunny", 50);
    i.moonImage = glyph("ion-ios-moon", 50);
    i.reloadImage = isPhone() ? glyph("ion-ios-reload", 46) : glyph("ion-ios-refresh", 40);
    i.moreImage = moreIcon(46, Color::white(1));
    i.continueScroll = bundle("continualScroll");
    i.pageScroll = bundle("pageScrollMode");
    i.pageCurl = bundle("pageCurl");
    i.left = bundle("pagescroll_left");
    i.right = bundle("pagescroll-right");
    i.down = bundle("pagescroll_down");
    i.up = bundle("pagescroll_up");
    i.lock = glyph("ion-ios-locked-outline", 46);
    i.unlock = glyph("ion-ios-unlocked-outline", 46);
    i.scrollHorizontal = bundle("scrollHorizontally");
    i.scrollVertical = bundle("scrollVertically");
    i.singlePage = bundle("singlePageInLand");
    i.twopageInLand = bundle("twoPageInLand");
}

// When inert, the button shows the grey copy and ignores taps. Calling it with inert false
// restores both, so each state change must pass the right flag again.
void pageSettingPopViewController::show(const std::shared_ptr<Button>& button, const Image& image,
                                        bool inert) {
    button->setImage(inert ? disabled(image) : image);
    button->setUserInteractionEnabled(!inert);
}

// Sets the image only and leaves the button's interaction setting as it was.
void pageSettingPopViewController::show(const std::shared_ptr<Button>& button,
                                        const std::optional<Image>& image) {
    button->setImage(image);
}

// Exactly one button of the pair gets a 2-point border, the one for the current mode.
void pageSettingPopViewController::setModePairBorders(bool scrollMode) {
    m_typePageScrollButton->setBorderWidth(scrollMode ? 2 : 0);
    m_typePagecurlButton->setBorderWidth(scrollMode ? 0 : 2);
}

void pageSettingPopViewController::viewDidLoad() {
    // 1.
    m_disableColor = Color::gray();
    // Images come first because every later step shows one of them.
    makeImages();
    const auto& img = m_images;
    // The same weak-capture pattern as loadView's button helper, but for controls that already
    // exist.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto wire = [weak](const std::shared_ptr<Control>& control, ControlEvent event, const char* name,
                       void (pageSettingPopViewController::*handler)()) {
        control->addAction(event, name, [weak, handler](Control&) {
            if (auto self = std::static_pointer_cast<pageSettingPopViewController>(weak.lock()))
                ((*self).*handler)();
        });
    };
    // 2.
    show(m_reloadBtn, img.reloadImage);
    show(m_moreSettings, img.moreImage);
    wire(m_moreSettings, ControlEvent::TouchUpInside,
         "moreSettingsClicked:", &pageSettingPopViewController::moreSettingsClicked);
    // 3.
    for (const auto& b : {m_typePagecurlButton, m_typePageScrollButton}) {
        b->setBorderColor(kModeBorder);
        b->setCornerRadius(5);
    }
    // The outline marks the stored mode. With scroll mode on, the scroll button is outlined and
    // the curl button is not.
    setModePairBorders(pref(kIsScrollMode));
    // 4.
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(1);
    m_slider->setMinimumTrackTintColor(kSkyBlue);
    // In night mode the slider sets dimming, otherwise screen brightness, so its start value comes
    // from the matching source. With nothing stored, the default is shown and also pushed to the
    // reader so its dimming matches the slider.
    if (pref(kNightModeEnabled)) {
        if (prefs().objectForKey(kNightModeAlpha)) {
            m_slider->setValue(prefs().doubleForKey(kNightModeAlpha));
        } else {
            m_slider->setValue(kNightDefault);
            if (auto d = popViewDelegate()) d->adjustDimInNightMode(kNightDefault);
        }
    } else {
        m_slider->setValue(brightness());
    }
    // Only the end of a drag stores the strength. Live changes, wired in loadView, adjust the
    // screen without writing anything.
    wire(m_slider, ControlEvent::TouchUpInside, "barDragEnd:", &pageSettingPopViewController::barDragEnd);
    // 5.
    const bool strip = pref(kIsContinualScroll);
    // In two-page landscape on a tablet the paging mode and axis are fixed, so steps 6 and 9 show
    // curl and horizontal greyed out.
    const bool two = isTwoPageRequired();
    const bool horizontal = pref(kIsScrollHorizontally);
    const bool single = pref(kSinglePageInLandscape);
    // 6.
    if (two)
        show(m_pageScrollModeButton, img.pageCurl, true);
    else
        show(m_pageScrollModeButton, pref(kIsScrollMode) ? img.pageScroll : img.pageCurl);
    // 7.
    show(m_lockScreenButton, pref(kLockOrientation) ? img.lock : img.unlock);
    // 8.
    setSinglePageButtonStateIsContinualScroll(strip, single);
    // 9.
    if (two)
        show(m_scrollDirectionButton, img.scrollHorizontal, true);
    else
        show(m_scrollDirectionButton, horizontal ? img.scrollHorizontal : img.scrollVertical);
    // On a phone, vertical order is shown as an inert down arrow. Step 10 replaces it only when
    // the stored order is reversed; otherwise it falls through every branch and stays as set here.
    if (!horizontal && isPhone()) show(m_pageScrollDirectionButton, img.down, true);
    // 10.
    if (pref(kIsScrollToLeft))
        show(m_pageScrollDirectionButton, two || horizontal ? img.left : img.up);
    else if (two || horizontal)
        show(m_pageScrollDirectionButton, img.right);
    else if (!isPhone())
        show(m_pageScrollDirectionButton, img.down);
    // 11.
    wire(m_nightModeControl, ControlEvent::TouchUpInside,
         "nightModeControl:", &pageSettingPopViewController::nightModeControl);
    show(m_nightModeControl, pref(kNightModeEnabled) ? img.moonImage : img.sunImage);
    // 12.
    m_images.directionImages = {img.down, img.right, img.left};
    // The down image keeps its colour because continual scroll forces index 0. Only right and left
    // are greyed.
    m_images.directionDisableImages = {img.down, disabled(img.right), disabled(img.left)};
    // 13.
    auto selected = [](std::vector<Image> images) {
        for (auto& i : images)
            i = i.tinted(kSkyBlue);
        return images;
    };
    // Read-mode segments: 0 is the continual strip, 1 scroll paging, 2 page curl.
    // readModeSegmentedControlChangedValue relies on these indices.
    m_readmodeControlView = std::make_shared<IndicatorSegmentedControl>(
        std::vector<Image>{img.continueScroll, img.pageScroll, img.pageCurl},
        selected({img.continueScroll, img.pageScroll, img.pageCurl}));
    m_readmodeControlView->setFrame({20, 50, 220, 60});
    m_readmodeControlView->setAccessibilityIdentifier("settingsReadMode");
    wire(m_readmodeControlView, ControlEvent::ValueChanged, "readModeSegmentedControlChangedValue:",
         &pageSettingPopViewController::readModeSegmentedControlChangedValue);
    // 14.
    m_directionControlView = std::make_shared<IndicatorSegmentedControl>(
        strip ? m_images.directionDisableImages : m_images.directionImages,
        selected({img.down, img.right, img.left}));
    m_directionControlView->setFrame({20, 117, 220, 60});
    m_directionControlView->setAccessibilityIdentifier("settingsDirection");
    // The read-mode handler compares sectionImages() with directionDisableImages to tell that it
    // is leaving the strip. These vectors must stay the ones built in step 12.
    wire(m_directionControlView, ControlEvent::ValueChanged, "directionSegmentedControlChangedValue:",
         &pageSettingPopViewController::directionSegmentedControlChangedValue);
    for (const auto& c : {m_readmodeControlView, m_directionControlView}) {
        c->setBackgroundColor(Color::clear());
        c->setSelectionIndicatorColor(kSkyBlue);
        c->setSelectionIndicatorHeight(4);
    }
    // 15.
    view()->addSubview(m_readmodeControlView);
    view()->addSubview(m_directionControlView);
    // Continual mode selects the strip and locks the direction control at top to bottom.
    if (strip) {
        m_readmodeControlView->setSelectedSegmentIndex(0);
        m_directionControlView->setSelectedSegmentIndex(0);
        m_directionControlView->setUserInteractionEnabled(false);
    } else {
        m_readmodeControlView->setSelectedSegmentIndex(pref(kIsScrollMode) ? 1 : 2);
        // Vertical gives 0, horizontal reversed gives 2, and horizontal forward gives 1. Example:
        // horizontal, not reversed, scroll mode selects read mode 1 and direction 1.
        m_directionControlView->setSelectedSegmentIndex(!horizontal ? 0 : pref(kIsScrollToLeft) ? 2 : 1);
    }
    // 16. The popover's own frame gives the panel its dark glass.
    view()->setBackgroundColor(Color::clear());
}

// Example: a tablet in landscape with singlePageInLandscape false gives true. A phone always gives
// false.
bool pageSettingPopViewController::isTwoPageRequired() const {
    return !isPhone() && inLandscape() && !pref(kSinglePageInLandscape);
}

// A toast needs the concrete reader, so a delegate of any other type shows none. Phones show it at
// the bottom, tablets in the centre.
void pageSettingPopViewController::showToast(const std::string& key) {
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(popViewDelegate());
    if (!reader) return;
    reader->showToast(platform::localizedString(key), isPhone() ? "bottom" : "center", true);
}

// Rebuilds in the stored mode and layout without mirroring, for changes that keep the page order.
void pageSettingPopViewController::plainRebuild() {
    if (auto d = popViewDelegate())
        d->switchPageMode(pref(kIsScrollMode) ? 1 : 0, isTwoPageRequired(), false);
}

// In continual mode the button shows the single-page image and is inert. Otherwise it shows the
// stored choice and can be tapped.
void pageSettingPopViewController::setSinglePageButtonStateIsContinualScroll(bool strip,
                                                                             bool isSinglePageInLand) {
    if (strip)
        show(m_singlePageInlandscapeButton, m_images.singlePage, true);
    else
        show(m_singlePageInlandscapeButton,
             isSinglePageInLand ? m_images.singlePage : m_images.twopageInLand);
}

void pageSettingPopViewController::readModeSegmentedControlChangedValue() {
    const int s = m_readmodeControlView->selectedSegmentIndex();
    auto d = popViewDelegate();
    // Segment 0 enters the continual strip: the direction control is greyed and locked at 0, the
    // flag is stored, and the reader switches.
    if (s == 0) {
        m_directionControlView->setSectionImages(m_images.directionDisableImages);
        m_directionControlView->setUserInteractionEnabled(false);
        m_directionControlView->setSelectedSegmentIndex(0);
        store(kIsContinualScroll, true);
        if (d) d->switchToContinualReadMode();
        setSinglePageButtonStateIsContinualScroll(true, true);
        showToast(kContinualScrollModeKey);
        return;
    }
    // For either paging mode the single/two-page button becomes active again with the stored
    // choice.
    setSinglePageButtonStateIsContinualScroll(false, pref(kSinglePageInLandscape));
    m_directionControlView->setUserInteractionEnabled(true);
    // Greyed direction images mean the strip was active, so the strip is left first and the
    // reader's collection view is removed.
    if (m_directionControlView->sectionImages() == m_images.directionDisableImages) {
        // Leaving the strip.
        store(kIsContinualScroll, false);
        synchronize();
        m_directionControlView->setSectionImages(m_images.directionImages);
        if (d) d->removeCollectionView();
        // Example: horizontal, order not reversed but modified, selects index 2. Vertical always
        // selects 0.
        const bool modified = pref(kIsScrollToLeftModified);
        m_directionControlView->setSelectedSegmentIndex(!pref(kIsScrollHorizontally)          ? 0
                                                        : (pref(kIsScrollToLeft) || modified) ? 2
                                                                                              : 1);
        // A non-zero index means horizontal, so the suspended reversed order is stored again. The
        // reader is mirrored instead of given a plain mode switch, and no toast is shown.
        if (modified && m_directionControlView->selectedSegmentIndex() != 0) {
            // The right-to-left order suspended by the strip comes back.
            store(kIsScrollMode, s == 1);
            store(kIsScrollToLeftModified, false);
            store(kIsScrollToLeft, true);
            synchronize();
            if (d) d->switchPageScrollDirection();
            return;
        }
    }
    // Segment 1 maps to delegate mode 1, scroll paging. Segment 2 maps to mode 0, page curl.
    store(kIsScrollMode, s == 1);
    synchronize();
    if (d) d->switchPageMode(s == 1 ? 1 : 0, isTwoPageRequired(), false);
    showToast(s == 1 ? kScrollModeKey : kPageCurlModeKey);
}

void pageSettingPopViewController::directionSegmentedControlChangedValue() {
    // The control is locked in continual mode, so a value change then is ignored.
    if (pref(kIsContinualScroll)) return;
    const int d = m_directionControlView->selectedSegmentIndex();
    // The axis before this change, needed to treat tapping right while leaving vertical.
    const bool h0 = pref(kIsScrollHorizontally);
    store(kIsScrollHorizontally, d != 0);
    showToast(d == 0 ? kReadFromUpKey : d == 1 ? kReadFromLeftKey : kReadFromRightKey);
    // The order each segment names; the page is mirrored only when the stored order really changes (a
    // tablet may keep right to left in vertical paging).
    const bool before = pref(kIsScrollToLeft);
    bool after = before;
    // Example: vertical and reversed, tap 0, gives after false and marks the order modified, so
    // the reader mirrors. Horizontal forward, tap 2, with nothing modified gives after true.
    if (d == 0) {
        if (before) {
            after = false;
            store(kIsScrollToLeftModified, true);
        }
    } else if (pref(kIsScrollToLeftModified)) {
        store(kIsScrollToLeftModified, false);
        after = d == 2;
    } else if (d == 1 && !h0) {
        after = false;
    } else {
        after = d == 2;
    }
    store(kIsScrollToLeft, after);
    synchronize();
    // Mirror only when the stored order really flipped. Otherwise a plain rebuild picks up the new
    // axis.
    if (after != before) {
        if (auto delegate = popViewDelegate()) delegate->switchPageScrollDirection();
    } else {
        plainRebuild();
    }
}

void pageSettingPopViewController::typePagecurl() {
    // Already in curl mode, so a repeat tap does not rebuild the reader.
    if (!pref(kIsScrollMode)) return;
    setModePairBorders(false);
    store(kIsScrollMode, false);
    synchronize();
    if (auto d = popViewDelegate()) d->switchPageMode(0, isTwoPageRequired(), false);
}

void pageSettingPopViewController::typeScroll() {
    // Already in scroll mode, so a repeat tap does not rebuild the reader.
    if (pref(kIsScrollMode)) return;
    setModePairBorders(true);
    store(kIsScrollMode, true);
    synchronize();
    if (auto d = popViewDelegate()) d->switchPageMode(1, isTwoPageRequired(), false);
}

void pageSettingPopViewController::pageScrollModeButtonClicked() {
    const bool m = pref(kIsScrollMode);
    show(m_pageScrollModeButton, m ? m_images.pageCurl : m_images.pageScroll);
    showToast(m ? kPageCurlModeKey : kScrollModeKey);
    store(kIsScrollMode, !m);
    synchronize();
    // m is the old value: old scroll mode switches to mode 0, curl, and old curl mode switches to
    // mode 1.
    if (auto d = popViewDelegate()) d->switchPageMode(m ? 0 : 1, isTwoPageRequired(), false);
}

void pageSettingPopViewController::scrollDicrectionButtonClicked() {
    // Going vertical turns a reversed order off and marks it modified. Going horizontal restores
    // it. In both cases the reader mirrors instead of a plain rebuild.
    const bool h = pref(kIsScrollHorizontally);
    store(kIsScrollHorizontally, !h);
    synchronize();
    auto d = popViewDelegate();
    if (h) {
        show(m_scrollDirectionButton, m_images.scrollVertical);
        showToast(kVerticalModeKey);
        // On a phone vertical order is fixed top to bottom, so the order button becomes inert
        // there. On a tablet it stays active.
        show(m_pageScrollDirectionButton, m_images.down, isPhone());
        if (pref(kIsScrollToLeft)) {
            store(kIsScrollToLeft, false);
            store(kIsScrollToLeftModified, true);
            synchronize();
            if (d) d->switchPageScrollDirection();
            return;
        }
    } else {
        show(m_scrollDirectionButton, m_images.scrollHorizontal);
        showToast(kHorizontalModeKey);
        m_pageScrollDirectionButton->setUserInteractionEnabled(true);
        if (pref(kIsScrollToLeftModified)) {
            store(kIsScrollToLeft, true);
            store(kIsScrollToLeftModified, false);
            synchronize();
            show(m_pageScrollDirectionButton, m_images.left);
            if (d) d->switchPageScrollDirection();
            return;
        }
        show(m_pageScrollDirectionButton, pref(kIsScrollToLeft) ? m_images.left : m_images.right);
    }
    plainRebuild();
}

void pageSettingPopViewController::pageScrollDirectionButtonClicked() {
    const bool r = pref(kIsScrollToLeft);
    // Matches the axis or isTwoPageRequired. When wide, the order is left or right, otherwise up
    // or down. Example: a vertical tablet in two-page landscape is wide.
    const bool wide =
        pref(kIsScrollHorizontally) || (!isPhone() && inLandscape() && !pref(kSinglePageInLandscape));
    if (r) {
        // r is the old order, so a reversed order now shows the forward image and its toast.
        show(m_pageScrollDirectionButton, wide ? m_images.right : m_images.down);
        showToast(wide ? kReadFromLeftKey : kReadFromUpKey);
    } else {
        show(m_pageScrollDirectionButton, wide ? m_images.left : m_images.up);
        showToast(wide ? kReadFromRightKey : kReadFromDownKey);
    }
    store(kIsScrollToLeft, !r);
    synchronize();
    if (auto d = popViewDelegate()) d->switchPageScrollDirection();
}

void pageSettingPopViewController::singlePageInLandscapeButtonClicked() {
    const bool s = pref(kSinglePageInLandscape);
    const auto& img = m_images;
    if (s) {
        show(m_singlePageInlandscapeButton, img.twopageInLand);
        showToast(kTwoPagesInLandscapeKey);
        // Other buttons change only in landscape, where the page count applies at once.
        if (inLandscape()) {
            // Two pages fix the axis at horizontal and the mode at curl, matching viewDidLoad's
            // two-page state.
            show(m_scrollDirectionButton, img.scrollHorizontal, true);
            show(m_pageScrollModeButton, img.pageCurl, true);
            show(m_pageScrollDirectionButton, pref(kIsScrollToLeft) ? img.left : img.right);
        }
    } else {
        show(m_singlePageInlandscapeButton, img.singlePage);
        showToast(kSinglePageInLandscapeKey);
        if (inLandscape()) {
            const bool horizontal = pref(kIsScrollHorizontally);
            // Single pages make the axis and mode buttons active again with their stored values.
            show(m_scrollDirectionButton, horizontal ? img.scrollHorizontal : img.scrollVertical, false);
            show(m_pageScrollModeButton, pref(kIsScrollMode) ? img.pageScroll : img.pageCurl, false);
            if (!horizontal) show(m_pageScrollDirectionButton, pref(kIsScrollToLeft) ? img.up : img.down);
        }
    }
    store(kSinglePageInLandscape, !s);
    synchronize();
    // Called after the flag is stored and synchronized, so the reader lays out the new page count.
    if (auto d = popViewDelegate()) d->switchToOneOrTwoPagesInLandscapIpad();
}

void pageSettingPopViewController::lockScreenButtonClicked() {
    const bool l = pref(kLockOrientation);
    if (l) {
        show(m_lockScreenButton, m_images.unlock);
        showToast(kUnlockScreenKey);
    } else {
        show(m_lockScreenButton, m_images.lock);
        showToast(kLockScreenKey);
        // Records whether the lock was taken in landscape, alongside the lock flag below.
        store(kLockLandscape, inLandscape());
    }
    store(kLockOrientation, !l);
    synchronize();
}

void pageSettingPopViewController::reloadBtnClicked() {
    auto d = popViewDelegate();
    // Reload is passed on only when the delegate answers respondsToReloadClicked.
    if (d && d->respondsToReloadClicked()) d->reloadClicked();
}

void pageSettingPopViewController::moreSettingsClicked() {
    if (auto d = popViewDelegate()) d->moreSetting();
}

void pageSettingPopViewController::applyInterfaceStyle(bool night) {
    // Skipped on system versions below 13, leaving the window's style as it is.
    if (Device::current().systemMajorVersion() < 13) return;
    if (auto window = Application::shared().keyWindow())
        window->setOverrideUserInterfaceStyle(night ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light);
}

// Turning night mode on shows the stored strength, or 0.5, in the slider. Turning it off shows the
// screen brightness. Then the window style and the reader follow.
void pageSettingPopViewController::nightModeControl() {
    const bool n = pref(kNightModeEnabled);
    if (n) {
        show(m_nightModeControl, m_images.sunImage);
        m_slider->setValue(brightness());
    } else {
        show(m_nightModeControl, m_images.moonImage);
        m_slider->setValue(prefs().objectForKey(kNightModeAlpha) ? prefs().doubleForKey(kNightModeAlpha)
                                                                 : kNightDefault);
    }
    store(kNightModeEnabled, !n);
    synchronize();
    applyInterfaceStyle(!n);
    if (auto d = popViewDelegate()) d->switchToNightModeOrNot();
}

// Live while dragging: night mode adjusts the reader's dimming without storing it, and day mode
// sets the screen brightness directly.
void pageSettingPopViewController::screenBrightnessSliderValueChanged() {
    if (pref(kNightModeEnabled)) {
        if (auto d = popViewDelegate()) d->adjustDimInNightMode(m_slider->value());
    } else {
        platform::ScreenBrightness::shared().setBrightness(m_slider->value());
    }
}

// Stores the dimming strength only in night mode. Screen brightness is not saved to the
// preferences.
void pageSettingPopViewController::barDragEnd() {
    if (!pref(kNightModeEnabled)) return;
    prefs().setDouble(kNightModeAlpha, m_slider->value());
    synchronize();
}
