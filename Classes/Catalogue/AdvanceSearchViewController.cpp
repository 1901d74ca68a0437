/*
 * Builds the advanced-search popover: a scroll view holding a genre tag list with sort and status
 * segmented controls under it, and a confirm button below the scroll area. Layout runs in two
 * stages. viewDidLoad fills and reloads the tag list; once its batch update completes, addSegments
 * sizes the list to its content and stacks the labels and controls beneath it. Clear resets the
 * tag states, and confirm passes the included genres, excluded genres and both segment indexes to
 * the weakly held delegate. Rotation defers to the screen the popover lies over.
 */
#include "Classes/Catalogue/AdvanceSearchViewController.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/AdvanceSearchDelegate.h"
#include "Classes/Catalogue/TagStateListView.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"

using namespace platform::ui;

namespace {

// Height of the strip below the scroll area that holds the confirm button. It is also the tag
// list's top offset inside the scroll view.
constexpr double kBottomBar = 40;
constexpr double kSide = 10;
constexpr double kLabelWidth = 100;
constexpr double kLabelHeight = 30;
constexpr double kSegmentHeight = 44;
constexpr double kConfirmHeight = 36;
constexpr double kIconSize = 22;

bool isSystem13() {
    return Device::current().systemMajorVersion() >= 13;
}

} // namespace

Size AdvanceSearchViewController::popViewSize() {
    const auto& device = Device::current();
    // On a pad whose long side is 1366, 1194 or 1112 points the popover is 400 by 660; on any
    // other pad it is 400 by 560.
    if (device.isPad()) {
        const double longSide = device.longSide();
        return longSide == 1366 || longSide == 1194 || longSide == 1112 ? Size{400, 660} : Size{400, 560};
    }
    // On a phone the popover is the portrait width minus 20 and the height minus 100, unless a
    // fixed height applies. Short side 414 gives 630, tested first; long side 812 gives 640. For
    // example, 375 by 667 gives 355 by 567.
    const Size portrait = Common::screenSize();
    double height = portrait.height - 100;
    if (device.shortSide() == 414)
        height = 630;
    else if (device.longSide() == 812)
        height = 640;
    return {portrait.width - 20, height};
}

Color AdvanceSearchViewController::background() const {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::SecondarySystemBackground)
                                   : Color::system(SystemColor::White);
}

Color AdvanceSearchViewController::tagColor() {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::Label) : Color::darkGray();
}

void AdvanceSearchViewController::loadView() {
    // The root takes the popover size, so frames computed later from its bounds agree with
    // popViewSize.
    setView(std::make_shared<View>(Rect{{0, 0}, popViewSize()}));
}

void AdvanceSearchViewController::viewDidLoad() {
    auto root = view();
    const Size size = popViewSize();
    root->setBackgroundColor(background());

    // The scroll view stops kBottomBar short of the bottom, leaving room for the confirm button.
    m_scrollView = std::make_shared<ScrollView>(Rect{0, 0, size.width, size.height - kBottomBar});
    m_scrollView->setBackgroundColor(root->backgroundColor());
    root->addSubview(m_scrollView);

    auto genres = std::make_shared<Label>(Rect{kSide, kSide, kLabelWidth, kLabelHeight});
    genres->setText(kGenresTitle);
    m_scrollView->addSubview(genres);

    m_clearButton = std::make_shared<Button>(Rect{size.width - 70, kSide, 60, 33});
    m_clearButton->setTitle(platform::localizedString(kClearKey));
    m_clearButton->setTitleColor(Color::rgb255(49, 153, 211));
    m_clearButton->setBackgroundColor(Color::clear());
    m_clearButton->setAccessibilityIdentifier("advancedClear");
    // The actions and the completion capture the controller weakly, so they do not keep it alive.
    // A tap after it is gone does nothing.
    std::weak_ptr<AdvanceSearchViewController> weak = sharedAs<AdvanceSearchViewController>();
    m_clearButton->addAction(ControlEvent::TouchUpInside, "ClearBtnClicked:", [weak](Control&) {
        if (auto self = weak.lock()) self->ClearBtnClicked();
    });
    m_scrollView->addSubview(m_clearButton);

    m_tagListView = std::make_shared<TagStateListView>(
        Rect{0, kBottomBar, root->bounds().size.width, m_scrollView->frame().size.height - kBottomBar});
    m_tagListView->setBackgroundColor(root->backgroundColor());
    m_tagListView->collectionView()->setBackgroundColor(root->backgroundColor());
    m_scrollView->addSubview(m_tagListView);

    m_tagListView->setCanSeletedTags(true);
    m_tagListView->setTagColor(tagColor());
    m_tagListView->setTagCornerRadius(5);

    m_tagsData = AppDelegate::sharedTagJson();
    for (auto& name : tagsNameArray())
        m_tagListView->tags().push_back(std::move(name));
    m_tagListView->collectionView()->reloadData();
    // An empty batch update is used only for its completion, which comes after the reloaded tags
    // are laid out. addSegments sizes the list from that content height.
    m_tagListView->collectionView()->performBatchUpdates({}, [weak](bool) {
        if (auto self = weak.lock()) self->addSegments();
    });

    m_confirmButton = std::make_shared<Button>(Rect{kSide, root->bounds().size.height - kBottomBar,
                                                    root->bounds().size.width - 2 * kSide, kConfirmHeight});
    m_confirmButton->setBorderWidth(0.5);
    m_confirmButton->setBorderColor(Color::lightGray());
    m_confirmButton->setCornerRadius(5);
    m_confirmButton->setAccessibilityIdentifier("advancedConfirm");
    drawConfirmIcon();
    m_confirmButton->addAction(ControlEvent::TouchUpInside, "confirmClicked:", [weak](Control&) {
        if (auto self = weak.lock()) self->confirmClicked();
    });
    root->addSubview(m_confirmButton);
    // Keeps the button above the scroll view, which it borders.
    root->bringSubviewToFront(m_confirmButton.get());
}

void AdvanceSearchViewController::drawConfirmIcon() {
    if (!m_confirmButton) return;
    // The icon is white in dark mode and dark grey otherwise. It is redrawn on each trait change.
    const Color colour = DarkModel::isDarkMode() ? Color::system(SystemColor::White) : Color::white(0.25);
    m_confirmButton->setImage(IconFont::image(kConfirmGlyph, kIconSize, colour, {kIconSize, kIconSize}));
}

// The keys are localisation keys turned into segment titles. The first segment starts selected,
// and the dark ground is applied only on system 13 and later.
std::shared_ptr<SegmentedControl> AdvanceSearchViewController::makeSegments(std::vector<std::string> keys,
                                                                            double y, double width) {
    std::vector<std::string> titles;
    for (const auto& key : keys)
        titles.push_back(platform::localizedString(key));
    auto control = std::make_shared<SegmentedControl>(std::move(titles));
    control->setFrame({kSide, y, width, kSegmentHeight});
    control->setSelectedSegmentTintColor(TagStateListView::includedColor());
    control->setSelectedSegmentIndex(0);
    if (DarkModel::isDarkMode() && isSystem13())
        control->setBackgroundColor(Color::system(SystemColor::SecondarySystemBackground));
    m_scrollView->addSubview(control);
    return control;
}

void AdvanceSearchViewController::addSegments() {
    // Runs once: after the status control exists, later calls return. It also does nothing without
    // a tag list.
    if (m_statusSeg || !m_tagListView) return;
    const double width = view()->bounds().size.width;
    // The list grows to its content. Below it come the sort label, the sort control 5 points
    // lower, the status label 10 points below that, and the status control 5 points lower again.
    m_tagListView->setFrame({0, kBottomBar, width, m_tagListView->contentHeight()});
    const bool pad = Device::current().isPad();

    auto sortLabel =
        std::make_shared<Label>(Rect{kSide, m_tagListView->frame().maxY(), kLabelWidth, kLabelHeight});
    sortLabel->setText(platform::localizedString(kFavSortKey) + ":");
    m_scrollView->addSubview(sortLabel);
    m_sortSeg = makeSegments({kRankKey, kNameKey}, sortLabel->frame().maxY() + 5, pad ? 216 : 200);
    m_sortSeg->setAccessibilityIdentifier("advancedSort");

    auto statusLabel =
        std::make_shared<Label>(Rect{kSide, m_sortSeg->frame().maxY() + 10, kLabelWidth, kLabelHeight});
    statusLabel->setText(platform::localizedString(kStatusKey));
    m_scrollView->addSubview(statusLabel);
    m_statusSeg =
        makeSegments({kAllKey, kOngoingKey, kCompleteKey}, statusLabel->frame().maxY() + 5, pad ? 320 : 280);
    m_statusSeg->setAccessibilityIdentifier("advancedStatus");
    m_segmentLabels = {sortLabel, statusLabel};

    // The content ends 30 points below the status control, so scrolling reaches it.
    m_scrollView->setContentSize({popViewSize().width, m_statusSeg->frame().maxY() + 30});
}

std::vector<std::string> AdvanceSearchViewController::tagsNameArray() const {
    std::vector<std::string> names;
    // No tag data gives no names. Indexes without a name are skipped, so a name's position can
    // differ from its tag index.
    if (!m_tagsData) return names;
    const int64_t count = m_tagsData->countOfAllTags();
    for (int64_t i = 0; i < count; ++i)
        if (auto name = m_tagsData->tagNameOfAlltagsByIndex(i)) names.push_back(std::move(*name));
    return names;
}

void AdvanceSearchViewController::confirmClicked() {
    auto delegate = m_delegate.lock();
    // Without a delegate the tap does nothing. Missing views give empty genre lists and index 0.
    if (!delegate) return;
    const std::vector<std::string> none;
    delegate->advanceSearchBySelectedGenres(m_tagListView ? m_tagListView->seletedTags() : none,
                                            m_tagListView ? m_tagListView->removedTags() : none,
                                            m_sortSeg ? m_sortSeg->selectedSegmentIndex() : 0,
                                            m_statusSeg ? m_statusSeg->selectedSegmentIndex() : 0);
}

void AdvanceSearchViewController::ClearBtnClicked() {
    if (!m_tagListView) return;
    m_tagListView->clearStates();
    // Reloads so the cleared tag states show at once.
    m_tagListView->collectionView()->reloadData();
}

void AdvanceSearchViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Acts only after the view has loaded and on system 13 and later. Only the switch to dark
    // repaints the grounds; the confirm icon is redrawn in either mode.
    if (!isViewLoaded() || !isSystem13()) return;
    if (DarkModel::isDarkMode()) {
        const Color dark = Color::system(SystemColor::SecondarySystemBackground);
        view()->setBackgroundColor(dark);
        if (m_scrollView) m_scrollView->setBackgroundColor(dark);
        if (m_tagListView) {
            m_tagListView->setBackgroundColor(dark);
            m_tagListView->collectionView()->setBackgroundColor(dark);
            // The names were given their colour at loading: opened in the light, dark grey on the dark
            // ground.
            m_tagListView->setTagColor(tagColor());
            m_tagListView->collectionView()->reloadData();
        }
        for (const auto& control : {m_sortSeg, m_statusSeg})
            if (control) control->setBackgroundColor(dark);
    }
    drawConfirmIcon();
}

namespace {

// The screen the popover lies over: the top of the navigation that presented it.
const platform::ui::ViewController* screenBelow(const platform::ui::ViewController& popover) {
    // When a navigation controller presented the popover, its top screen is the one below;
    // otherwise the presenter itself.
    const auto* presenter = popover.presentingViewController();
    if (const auto* navigation = dynamic_cast<const platform::ui::NavigationController*>(presenter))
        return navigation->topViewController();
    return presenter;
}

} // namespace

bool AdvanceSearchViewController::shouldAutorotate() const {
    const auto* below = screenBelow(*this);
    // With nothing below, the base controller's answer is used.
    return below ? below->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned AdvanceSearchViewController::supportedInterfaceOrientations() const {
    const auto* below = screenBelow(*this);
    return below ? below->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}
