/*
 * Builds the about sheet in code. loadView puts a logo tile and a text block into a scroll view,
 * at fixed frames from a 320-point-wide design. viewDidLoad fills in the texts, colours and
 * actions, and moves both blocks horizontally through centreContent for the current device and
 * orientation. On phones, viewWillTransitionToSize re-centres them, resizes the scroll content and
 * posts an orientation notification. The actions close the sheet, open fixed pages, or, on a long
 * press that exists only under a configuration flag, clear a stored preference. Every control
 * action captures a weak pointer, so the controls never keep the controller alive.
 */
#include "Classes/Library/AboutViewController.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/ScreenClosing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;

namespace {

// The storyboard's layout: the logo above the text block, both centred on a 320-point-wide design.
const Rect kLogoFrame{110, 40, 100, 100};
// The text block is 280 points wide; its children are laid out from y 0 to 240 inside it, each
// full width and kLineHeight tall.
const Rect kLabelFrame{20, 160, 280, 250};
// Thirty points per row; the link buttons start at 140 and step by 35, leaving 5 points between
// them.
constexpr double kLineHeight = 30;

Color textColour() {
    return Color::rgb255(62, 68, 75);
}

Color lightBackground() {
    return Color::rgb255(255, 248, 250);
}

// The y is relative to the text block, not the screen; text is centred across the block's full
// width.
std::shared_ptr<Label> textLine(double y, double size, bool bold) {
    auto label = std::make_shared<Label>(Rect{0, y, kLabelFrame.width(), kLineHeight});
    label->setFont(bold ? Font::boldSystem(size) : Font::system(size));
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

// A link button with a blue title and no action; viewDidLoad gives it its title and its action.
std::shared_ptr<Button> linkButton(double y) {
    auto button = std::make_shared<Button>(Rect{0, y, kLabelFrame.width(), kLineHeight});
    button->setTitleColor(Color::rgb255(0, 122, 255));
    return button;
}

} // namespace

AboutViewController::AboutViewController() = default;
AboutViewController::~AboutViewController() = default;

// Both storyboards map the same identifier to this class, so either device's storyboard makes the
// same controller.
void AboutViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<AboutViewController>(); });
}

// The scroll view takes the view's bounds as they are now; later size changes reach it only
// through viewWillTransitionToSize.
void AboutViewController::loadView() {
    ViewController::loadView();
    m_scrollView = std::make_shared<ScrollView>(view()->bounds());
    view()->addSubview(m_scrollView);
    m_logoView = std::make_shared<View>(kLogoFrame);
    m_logoView->setBackgroundColor(Color::rgb255(228, 45, 88));
    m_logoView->setCornerRadius(22);
    // The mark fills the logo tile, so its centred letter sits in the tile's middle.
    auto mark = std::make_shared<Label>(Rect{0, 0, kLogoFrame.width(), kLogoFrame.height()});
    mark->setText("I");
    mark->setFont(Font::boldSystem(60));
    mark->setTextColor(Color::white(1));
    mark->setTextAlignment(TextAlignment::Center);
    m_logoView->addSubview(mark);
    m_labelView = std::make_shared<View>(kLabelFrame);
    m_appName = textLine(0, 24, true);
    m_versionLabel = textLine(36, 15, false);
    m_worksLabel = textLine(66, 15, false);
    m_rightLabel = textLine(96, 12, false);
    m_qqLabel = linkButton(140);
    m_sinaWeiboBtn = linkButton(175);
    m_tencentWeiboBtn = linkButton(210);
    for (const std::shared_ptr<View>& v :
         {std::static_pointer_cast<View>(m_appName), std::static_pointer_cast<View>(m_versionLabel),
          std::static_pointer_cast<View>(m_worksLabel), std::static_pointer_cast<View>(m_rightLabel),
          std::static_pointer_cast<View>(m_qqLabel), std::static_pointer_cast<View>(m_sinaWeiboBtn),
          std::static_pointer_cast<View>(m_tencentWeiboBtn)})
        m_labelView->addSubview(v);
    m_scrollView->addSubview(m_logoView);
    m_scrollView->addSubview(m_labelView);
}

// Only x changes; each block keeps its own vertical centre, including any raise applied for small
// screens.
void AboutViewController::centreContent(double x) {
    for (auto* v : {m_labelView.get(), m_logoView.get()})
        v->setCenter({x, v->center().y});
}

void AboutViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // shared_from_this needs the controller to be owned by a shared_ptr, as the factory in
    // registerScenes makes it.
    std::weak_ptr<AboutViewController> weakSelf =
        std::static_pointer_cast<AboutViewController>(shared_from_this());
    m_closeBtn = BarButtonItem::withTitle(platform::localizedString("close"), BarButtonStyle::Plain,
                                          "closeButtonClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeButtonClicked();
                                          });
    // Only a pad gets the close button in the bar.
    if (Device::current().isPad()) navigationItem().setRightBarButtonItem(m_closeBtn);

    if (!Device::current().isPad()) {
        const Rect screen = Screen::main().bounds();
        // Screens whose long side is under 568 points move both blocks up by kSmallPhoneRaise. The
        // centring that follows keeps the new heights.
        if (Screen::main().longSide() < 568)
            for (auto* v : {m_labelView.get(), m_logoView.get()})
                v->setCenter({v->center().x, v->center().y - kSmallPhoneRaise});
        // In landscape the screen's height is used as the width to centre on, with the bars' 64
        // points taken off the content height. For example, a long side of 568 centres at x 284
        // with content of 568×504.
        if (isLandscape(Application::shared().statusBarOrientation())) {
            centreContent(screen.height() / 2);
            m_scrollView->setContentSize({screen.height(), screen.height() - kBarsHeight});
        } else {
            centreContent(view()->bounds().width() / 2);
        }
    } else {
        centreContent(view()->bounds().width() / 2);
    }

    // The background is chosen once here; traitCollectionDidChange replaces it when the appearance
    // changes.
    const Color background =
        DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground) : lightBackground();
    view()->setBackgroundColor(background);
    m_scrollView->setBackgroundColor(background);
    Common::changeTitleFont(platform::localizedString("aboutsetting"), navigationItem(), Color::white(1));
    setTitle(platform::localizedString("aboutsetting"));

    installSheetGestures(Sheet::Container, [](LibrarySheetController& self) { self.dismissSheet(); });
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // The long press exists only when an entrance configuration is present and abs1() is true.
    // Otherwise m_longPress stays null and handleLong cannot run.
    if (configuration && configuration->abs1()) {
        m_longPress = GestureRecognizer::longPress("handleLong:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleLong(g);
        });
        view()->addGestureRecognizer(m_longPress);
    }

    m_appName->setText(platform::localizedString("pellor"));
    m_versionLabel->setText(platform::localizedFormat("version", Common::currentAPPVersion()));
    m_worksLabel->setText(kStudio);
    m_rightLabel->setText(kRights);
    for (auto* label : {m_appName.get(), m_versionLabel.get(), m_worksLabel.get(), m_rightLabel.get()})
        label->setTextColor(textColour());
    // This must follow the fixed text colour above: in dark mode on system 13 or later it
    // overwrites that colour with the system label colour.
    changeLabelColorInDarkmode();

    // Only the first link's title depends on the language check; its action is the same either
    // way.
    m_qqLabel->setTitle(Common::isChinese() ? kChineseSupportTitle : kFacebookTitle);
    m_sinaWeiboBtn->setTitle(platform::localizedString("sinaWeibo"));
    m_tencentWeiboBtn->setTitle(platform::localizedString("tencentWeibo"));
    m_qqLabel->addAction(ControlEvent::TouchUpInside, "QQBtnClicked:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->QQBtnClicked();
    });
    m_sinaWeiboBtn->addAction(ControlEvent::TouchUpInside, "gotoSinaWeibo:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->gotoSinaWeibo();
    });
    m_tencentWeiboBtn->addAction(ControlEvent::TouchUpInside, "gotoTencentWeibo:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->gotoTencentWeibo();
    });
}

void AboutViewController::viewWillTransitionToSize(Size size) {
    if (!Device::current().isPad()) {
        // Only phones react, and "landscape" means the new width exceeds the new height.
        const bool landscape = size.width > size.height;
        platform::NotificationCenter::defaultCenter().post(landscape ? "oritation_to_landscape"
                                                                     : "oritation_to_portrit");
        const Rect screen = Screen::main().bounds();
        if (landscape) {
            // Same numbers as viewDidLoad's landscape branch; portrait centres on the screen's
            // width and sizes the content to the width by the height less 64.
            centreContent(screen.height() / 2);
            m_scrollView->setContentSize({screen.height(), screen.height() - kBarsHeight});
        } else {
            centreContent(screen.width() / 2);
            m_scrollView->setContentSize({screen.width(), screen.height() - kBarsHeight});
        }
    }
    // The scroll view's frame follows the new size after the base class runs; the null check
    // covers a transition before loadView.
    ViewController::viewWillTransitionToSize(size);
    if (m_scrollView) m_scrollView->setFrame({0, 0, size.width, size.height});
}

void AboutViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Older systems and an unloaded view are left alone; the background otherwise follows
    // adaptColor on every trait change.
    if (Device::current().systemMajorVersion() < 13 || !m_scrollView) return;
    const Color adaptive =
        DarkModel::adaptColor(lightBackground(), Color::system(SystemColor::SystemBackground));
    view()->setBackgroundColor(adaptive);
    m_scrollView->setBackgroundColor(adaptive);
    changeLabelColorInDarkmode();
}

void AboutViewController::changeLabelColorInDarkmode() {
    // Nothing happens in light mode or before system 13, so the labels keep whatever colour they
    // already have.
    if (!DarkModel::isDarkMode() || Device::current().systemMajorVersion() < 13) return;
    for (auto* label : {m_appName.get(), m_versionLabel.get(), m_worksLabel.get(), m_rightLabel.get()})
        label->setTextColor(Color::system(SystemColor::Label));
}

unsigned AboutViewController::supportedInterfaceOrientations() const {
    return sheetOrientations(RotatesAlone::No);
}

// ---- Actions ---------------------------------------------------------------------------------

void AboutViewController::closeButtonClicked() {
    closeScreen(*this);
}

void AboutViewController::handleLong(GestureRecognizer&) {
    // Every report of the press, as the recogniser sends them.
    auto& preferences = platform::Preferences::standard();
    // Writes false and synchronises at once; repeated reports of the same press write the same
    // value and show the toast again.
    preferences.setBool(kNFavoriteKey, false);
    preferences.synchronize();
    Toast::show(*view(), kLongPressToast);
}

void AboutViewController::QQBtnClicked() {
    // The chat application has no counterpart here; its group is reached through the same page.
    platform::UrlOpener::shared().open(kFacebookPage);
}

void AboutViewController::gotoSinaWeibo() {
    // Each link opens its fixed page through the shared opener; nothing is checked first.
    platform::UrlOpener::shared().open(kSinaWeiboPage);
}

void AboutViewController::gotoTencentWeibo() {
    platform::UrlOpener::shared().open(kTencentWeiboPage);
}
