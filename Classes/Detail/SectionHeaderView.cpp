/*
 * Builds one comic's section header for the downloads screen. The constructor creates the cover
 * button, the labels, the progress ring, the arrow and the delete button, and adds them all to
 * contentView unstyled. setup runs once, guarded by m_setUp; it styles those views and wires the
 * tap recogniser and button actions. Each action forwards m_section to the weakly held delegate,
 * and the call is dropped when no delegate is alive. A tap inside the visible ring's frame goes to
 * progressBarTaped; any other tap flips the arrow through toggleSelected and reports
 * sectionHeaderViewdidTaped. layoutSubviews places every view from contentView's bounds on each
 * pass, sizing the counts label from the digits in its current text.
 */
#include "Classes/Detail/SectionHeaderView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"

using namespace platform::ui;

namespace {

// Localized string key for the delete button's title, looked up once in setup.
constexpr const char* kDeleteKey = "delete";

// Same pale colour as the light background of the about screen, paired with the system background;
// DarkModel::adaptColor chooses between the two.
Color screenBackground() {
    return DarkModel::adaptColor(Color::rgb255(255, 248, 250), Color::system(SystemColor::SystemBackground));
}

bool isPad() {
    return Device::current().isPad();
}

} // namespace

// Maps kNibName to a factory, so each header the nib makes is a fresh, unstyled instance that
// still needs setup.
void SectionHeaderView::registerNib() {
    Nib::registerNib(kNibName, [] { return std::make_shared<SectionHeaderView>(); });
}

// The reuse identifier goes to the base class. The accessibility identifiers set below let UI
// tests find the views; styling waits for setup.
SectionHeaderView::SectionHeaderView() : TableViewHeaderFooterView(kReuseIdentifier) {
    m_coverDefult = std::make_shared<Button>();
    m_coverDefult->setAccessibilityIdentifier("downloadCover");
    // The cover fills the button instead of showing at its own pixel size.
    m_coverDefult->setContentHorizontalAlignment(ContentHorizontalAlignment::Fill);
    m_coverDefult->setContentVerticalAlignment(ContentVerticalAlignment::Fill);
    m_comicNameLabel = std::make_shared<Label>();
    m_comicNameLabel->setAccessibilityIdentifier("downloadComicName");
    m_sourceLabel = std::make_shared<Label>();
    m_statusLabel = std::make_shared<Label>();
    m_statusLabel->setAccessibilityIdentifier("downloadPageCounts");
    m_downloadedVolsCountLabel = std::make_shared<Label>();
    m_downloadedVolsCountLabel->setAccessibilityIdentifier("downloadStateText");
    m_progressBar = std::make_shared<RadialProgressView>();
    m_progressBar->setAccessibilityIdentifier("downloadRing");
    m_disclosureButton = std::make_shared<Button>();
    m_deleteComicItemBtn = std::make_shared<Button>();
    m_deleteComicItemBtn->setAccessibilityIdentifier("downloadDeleteComic");
    // Every view is a subview of contentView, so the frames in layoutSubviews and the tap location
    // in toggleOpen share contentView's coordinates.
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
             m_coverDefult, m_comicNameLabel, m_sourceLabel, m_downloadedVolsCountLabel, m_statusLabel,
             m_progressBar, m_disclosureButton, m_deleteComicItemBtn})
        contentView().addSubview(v);
}

void SectionHeaderView::setup() {
    // A reused header may be set up again; returning here keeps it from getting a second
    // recogniser and duplicate button actions.
    if (m_setUp) return;
    m_setUp = true;
    // A plain pointer: the recogniser belongs to this header and goes with it.
    m_tapGesture = GestureRecognizer::tap("toggleOpen:", [this](GestureRecognizer& g) { toggleOpen(g); });
    addGestureRecognizer(m_tapGesture);

    // The header itself carries the screen colour; the clear content view lets it show through.
    setBackgroundColor(screenBackground());
    contentView().setBackgroundColor(Color::clear());
    // Pads get larger text: 20 instead of 17 for the name, 15 instead of 13 for the website and
    // state lines.
    const double nameSize = isPad() ? 20 : 17;
    m_comicNameLabel->setFont(Font::boldSystem(nameSize));
    m_sourceLabel->setFont(Font::system(isPad() ? 15 : 13));
    m_sourceLabel->setTextColor(Color::gray());
    m_downloadedVolsCountLabel->setTextColor(Color::gray());
    m_downloadedVolsCountLabel->setFont(Font::system(isPad() ? 15 : 13));

    m_disclosureButton->setImage(Image::named(kArrowImage, {16, 16}));
    // The white tint is set only when dark mode is on at setup time; later appearance changes do
    // not reach it here.
    if (DarkModel::isDarkMode()) m_disclosureButton->setTintColor(Color::system(SystemColor::White));
    // With interaction off, a touch on the arrow falls through to the header's tap recogniser and
    // goes through toggleOpen like any other tap.
    m_disclosureButton->setUserInteractionEnabled(false);

    m_deleteComicItemBtn->setTitle(platform::localizedString(kDeleteKey));
    // Hidden from the start; layoutSubviews still gives it a frame on every pass, over the same
    // area as the ring.
    m_deleteComicItemBtn->setHidden(true);
    m_deleteComicItemBtn->setTitleFont(Font::boldSystem(14));
    m_deleteComicItemBtn->setTitleColor(Color::red());
    m_deleteComicItemBtn->setBackgroundColor(Color::clear());
    m_deleteComicItemBtn->addAction(ControlEvent::TouchUpInside,
                                    "deleComicItem:", [this](Control&) { deleComicItem(); });

    m_statusLabel->setTextColor(Color::lightGray());
    m_statusLabel->setFont(Font::boldSystem(17));
    m_statusLabel->setTextAlignment(TextAlignment::Center);

    m_coverDefult->addAction(ControlEvent::TouchUpInside,
                             "CoverDefaultClicked:", [this](Control&) { CoverDefaultClicked(); });
    Common::roundCornerButton(*m_coverDefult);

    m_progressBar->setTrackTintColor(Color::gray());
    m_progressBar->setProgressTintColor(Color::rgb255(57, 183, 227));
}

void SectionHeaderView::toggleOpen(GestureRecognizer& tap) {
    // A hidden ring does not catch taps, so a tap where it would sit opens or closes the section
    // like any other.
    if (!m_progressBar->isHidden()) {
        // Measured in contentView's space, which is the space of m_progressBar->frame(), since the
        // ring is a direct subview of contentView.
        const Point at = tap.locationInView(&contentView());
        if (m_progressBar->frame().contains(at)) {
            // Returns without touching the arrow, even when no delegate is alive.
            if (auto d = delegate()) d->progressBarTaped(m_section);
            return;
        }
    }
    toggleOpenWithUserAction(true);
}

// With userAction false, only the arrow flips and the delegate hears nothing.
void SectionHeaderView::toggleOpenWithUserAction(bool userAction) {
    toggleSelected(!m_disclosureButton->isSelected());
    if (!userAction) return;
    if (auto d = delegate()) d->sectionHeaderViewdidTaped(m_section);
}

// kOpenTurn is a quarter turn: selected turns the arrow to π/2 and unselected back to 0. The
// selected flag is what toggleOpenWithUserAction reads next time.
void SectionHeaderView::toggleSelected(bool selected) {
    m_disclosureButton->setSelected(selected);
    m_disclosureButton->setRotation(selected ? kOpenTurn : 0);
}

// If the delegate is gone, the tap is dropped silently; the same holds for the cover below.
void SectionHeaderView::deleComicItem() {
    if (auto d = delegate()) d->deleteComicItem(m_section);
}

void SectionHeaderView::CoverDefaultClicked() {
    if (auto d = delegate()) d->gotoComicDetail(m_section);
}

void SectionHeaderView::layoutSubviews() {
    TableViewHeaderFooterView::layoutSubviews();
    const Rect b = contentView().bounds();
    const double h = b.height();
    const double w = b.width();
    const bool pad = isPad();
    // The cover is the content height less 6 points above and below, at a 3:4 width-to-height
    // ratio. For example, h = 100 gives 88 tall and 66 wide at (10, 6). The max keeps heights
    // under 12 from going negative.
    const double coverH = std::max(0.0, h - 12);
    m_coverDefult->setFrame({10, 6, coverH * 0.75, coverH});
    const double ring = pad ? 64 : 44;
    const double arrow = 16;
    // The 16-point arrow sits 12 points from the right edge and is centred vertically.
    m_disclosureButton->setFrame({w - arrow - 12, (h - arrow) / 2, arrow, arrow});
    // The ring sits 24 points left of the arrow's right margin, raised 6 points on a phone or 8 on
    // a pad to make room for the counts beneath it. For example, a phone with w = 375 gives x =
    // 375 − 16 − 24 − 44 = 291.
    m_progressBar->setFrame({w - arrow - 24 - ring, (h - ring) / 2 - (pad ? 8 : 6), ring, ring});
    // The page counts sit centred under the ring, as wide as the longest figure of their digits needs
    // ("8888 / 8888"), so a count never shows cut short nor makes the label jump as it grows.
    const std::string& counts = m_statusLabel->text();
    // The run of digits ending at the last digit sets the width. For example, "12 / 345" has its
    // last digit at index 7 and a run of 3, so it is measured as "888 / 888". Text without digits
    // is measured as it stands.
    const size_t lastDigit = counts.find_last_of("0123456789");
    size_t digits = 0;
    // Stopping at digits == lastDigit + 1 keeps the index from running past the start of the
    // string.
    while (lastDigit != std::string::npos && digits <= lastDigit &&
           std::isdigit(static_cast<unsigned char>(counts[lastDigit - digits])))
        ++digits;
    const std::string widest = digits ? std::string(digits, '8') + " / " + std::string(digits, '8') : counts;
    Label probe;
    probe.setFont(m_statusLabel->font());
    probe.setText(widest);
    // The label is never narrower than the ring plus 40 (84 on a phone, 104 on a pad). The ceil
    // and the 4 extra points keep a fractional measured width from clipping the text.
    const double countW = std::max(ring + 40, std::ceil(probe.sizeThatFits({}).width) + 4);
    const double ringMid = m_progressBar->frame().x() + ring / 2;
    // The label is centred under the ring but never ends closer than 4 points to the right edge.
    // For example, a ring at 291 has its middle at 313, and 313 − 42 = 271 against 375 − 4 − 84 =
    // 287 gives 271.
    const double countX = std::min(ringMid - countW / 2, w - 4 - countW);
    // The counts sit directly under the ring's bottom edge, 20 points tall.
    m_statusLabel->setFrame({countX, m_progressBar->frame().maxY(), countW, 20.0});
    // The 80×32 delete button ends 40 points from the right, centred vertically, over the area the
    // ring uses.
    m_deleteComicItemBtn->setFrame({w - arrow - 24 - 80, (h - 32) / 2, 80, 32});
    const double textX = m_coverDefult->frame().maxX() + 10;
    // The text column stops before the ring's reserved area, which is at least 84 points wide.
    // While the counts label shows, it also stops 6 points before that label. For example, on a
    // phone with w = 375: min(375 − 40 − 84 = 251, 271 − 6 = 265) = 251.
    const double textRight =
        std::min(w - arrow - 24 - std::max(ring + 24, 84.0), m_statusLabel->isHidden() ? w : countX - 6);
    const double textW = std::max(0.0, textRight - textX);
    const double line = pad ? 26 : 20;
    // Three lines are stacked and centred as a block. For example, h = 100 on a phone gives top =
    // (100 − 60) / 2 = 20.
    const double top = (h - 3 * line) / 2;
    const double nameW = m_comicNameLabel->frame().width();
    // A name sized to fit keeps its width while it fits.
    m_comicNameLabel->setFrame({textX, top, nameW > 0 && nameW < textW ? nameW : textW, line});
    m_sourceLabel->setFrame({textX, top + line, textW, line});
    // Same rule as the name: a current width that is positive and narrower than the column is
    // kept, otherwise the label takes the full column.
    const double stateW = m_downloadedVolsCountLabel->frame().width();
    m_downloadedVolsCountLabel->setFrame(
        {textX, top + 2 * line, stateW > 0 && stateW < textW ? stateW : textW, line});
}
