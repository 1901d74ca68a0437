/*
 * Builds and lays out a search-result cell holding two result halves, and registers the nib
 * factories that make it for phones and pads. Each half is a custom button holding a cover
 * container, a cover image and five one-line labels. The constructor always builds both halves;
 * the twoHalves flag decides at layout time whether the right half gets half the width or is
 * hidden with zero width. Each factory makes the cell at a fixed width and row height and wires
 * each half's touch-up-inside to leftButtonClicked or rightButtonClicked, which report the half's
 * tag and the section index to the weakly held delegate.
 */
#include "Classes/Catalogue/SearchTableCell.h"

#include <algorithm>

#include "Classes/App/Common.h"
#include "Classes/Catalogue/SearchCellDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

constexpr double kPhoneRowHeight = 80;
constexpr double kPadRowHeight = 114;

// Pad nib names keyed by the screen's long side: padNibName matches a long side exactly, and
// registerNibs makes one portrait and one landscape factory for each entry.
struct PadNib {
    double longSide;
    const char* portrait;
    const char* landscape;
};
constexpr PadNib kPadNibs[] = {
    {1194, "searchViewCell~ipad11", "searchViewCellIpadLand11"},
    {1366, "searchViewCell~ipad12", "searchViewCellIpadLand12"},
    {1112, "searchViewCell~ipad10.5", "searchViewCellIpadLand10.5"},
};
constexpr const char* kPadNib = "searchViewCell~ipad";
constexpr const char* kPadLandNib = "searchViewCellIpadLand";

// Labels are single-line and take no touches, so a tap on the text goes to the half button
// underneath; they are added to the half itself, not to the cover container.
std::shared_ptr<Label> makeLabel(View& parent, double size, bool bold = false) {
    auto label = std::make_shared<Label>();
    label->setFont(bold ? Font::boldSystem(size) : Font::system(size));
    label->setNumberOfLines(1);
    label->setUserInteractionEnabled(false);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<TableViewCell> makeCell(double width, double height, bool twoHalves) {
    auto cell = std::make_shared<SearchTableCell>();
    cell->setFrame({0, 0, width, height});
    cell->setTwoHalves(twoHalves);
    return cell;
}

} // namespace

SearchTableCell::SearchTableCell() : TableViewCell(TableViewCellStyle::Default, kIdentifier) {
    buildHalf(true);
    buildHalf(false);
}

// The cover container is added before the labels, and setLeftCover or setRightCover then builds
// the image inside it. Nothing has set the container's frame yet, so the image view starts at that
// size and is resized by every layoutHalf.
void SearchTableCell::buildHalf(bool left) {
    auto half = std::make_shared<Button>(ButtonType::Custom);
    half->setAccessibilityIdentifier(left ? "leftHalfCell" : "rightHalfCell");
    contentView().addSubview(half);
    auto container = std::make_shared<View>();
    half->addSubview(container);
    auto& name = left ? m_nameLeft : m_nameRight;
    name = makeLabel(*half, 16, true);
    (left ? m_authorLeft : m_authorRight) = makeLabel(*half, 14);
    (left ? m_latestLeft : m_latestRight) = makeLabel(*half, 13);
    (left ? m_websiteLeft : m_websiteRight) = makeLabel(*half, 12);
    (left ? m_isOnLeft : m_isOnRight) = makeLabel(*half, 12);
    if (left) {
        m_leftHalf = half;
        setLeftCover(container);
    } else {
        m_rightHalf = half;
        setRightCover(container);
    }
}

void SearchTableCell::setLeftCover(std::shared_ptr<View> container) {
    m_leftCover = std::move(container);
    m_imageLeft = std::make_shared<ImageView>(Rect{{0, 0}, m_leftCover->frame().size});
    m_imageLeft->setContentMode(ContentMode::ScaleAspectFill);
    Common::drawRoundCornerShadowImageView(m_imageLeft, *m_leftCover);
}

void SearchTableCell::setRightCover(std::shared_ptr<View> container) {
    m_rightCover = std::move(container);
    m_imageRight = std::make_shared<ImageView>(Rect{{0, 0}, m_rightCover->frame().size});
    m_imageRight->setContentMode(ContentMode::ScaleAspectFill);
    Common::drawRoundCornerShadowImageView(m_imageRight, *m_rightCover);
}

// Two halves get width / 2 each, so an 834-wide pad cell has halves of 417. In single mode the
// left half takes the full width and the right half gets zero width and is hidden. Both halves are
// laid out either way.
void SearchTableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Size size = contentView().bounds().size;
    const bool twoHalves = m_twoHalves;
    const double halfWidth = twoHalves ? size.width / 2 : size.width;
    m_leftHalf->setFrame({0, 0, halfWidth, size.height});
    m_rightHalf->setFrame({halfWidth, 0, twoHalves ? halfWidth : 0, size.height});
    m_rightHalf->setHidden(!twoHalves);
    layoutHalf(*m_leftHalf, true);
    layoutHalf(*m_rightHalf, false);
}

// Uses the half's own bounds: 6 points of padding top and bottom, a cover 0.72 times as wide as it
// is high at x 10, then four equal text lines to its right. For a pad row of 114 the cover is
// 73.44 by 102, the text starts at x 93.44 and each line is 25.5 high; the last line splits 60 to
// 40 between website and status. The max calls keep sizes at zero instead of negative when a half
// is very small.
void SearchTableCell::layoutHalf(Button& half, bool left) {
    const Size size = half.bounds().size;
    const double pad = 6;
    const double coverHeight = std::max(0.0, size.height - 2 * pad);
    const double coverWidth = coverHeight * 0.72;
    auto& cover = left ? m_leftCover : m_rightCover;
    auto& image = left ? m_imageLeft : m_imageRight;
    cover->setFrame({10, pad, coverWidth, coverHeight});
    image->setFrame({{0, 0}, cover->frame().size});
    const double x = 10 + coverWidth + 10;
    const double width = std::max(0.0, size.width - x - 10);
    const double line = (size.height - 2 * pad) / 4;
    (left ? m_nameLeft : m_nameRight)->setFrame({x, pad, width, line});
    (left ? m_authorLeft : m_authorRight)->setFrame({x, pad + line, width, line});
    (left ? m_latestLeft : m_latestRight)->setFrame({x, pad + 2 * line, width, line});
    (left ? m_websiteLeft : m_websiteRight)->setFrame({x, pad + 3 * line, width * 0.6, line});
    (left ? m_isOnLeft : m_isOnRight)->setFrame({x + width * 0.6, pad + 3 * line, width * 0.4, line});
}

void SearchTableCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (m_imageLeft) m_imageLeft->setHighlighted(false);
}

void SearchTableCell::setHighlighted(bool highlighted, bool animated) {
    TableViewCell::setHighlighted(highlighted, animated);
    if (m_imageLeft) m_imageLeft->setHighlighted(false);
}

void SearchTableCell::leftButtonClicked() {
    if (auto d = m_delegate.lock()) d->leftButtonClicked(m_leftHalf->tag(), m_sectionIndex);
}

void SearchTableCell::rightButtonClicked() {
    if (auto d = m_delegate.lock()) d->rightButtonClicked(m_rightHalf->tag(), m_sectionIndex);
}

// Compares the long side exactly: 1194 in landscape gives "searchViewCellIpadLand11", and a long
// side not in kPadNibs gets the generic pad or pad-landscape nib.
std::string SearchTableCell::padNibName(double longSide, bool landscape) {
    for (const auto& nib : kPadNibs)
        if (nib.longSide == longSide) return landscape ? nib.landscape : nib.portrait;
    return landscape ? kPadLandNib : kPadNib;
}

void SearchTableCell::registerNibs() {
    // Wraps every factory. It captures the cell only weakly, so the actions stored on the cell's
    // own half buttons do not own the cell, and it sends touch-up-inside on each half to the
    // matching click method.
    auto withActions = [](std::shared_ptr<TableViewCell> made) {
        auto cell = std::static_pointer_cast<SearchTableCell>(made);
        std::weak_ptr<View> weak = cell;
        cell->m_leftHalf->addAction(ControlEvent::TouchUpInside, "leftButtonClicked:", [weak](Control&) {
            if (auto self = std::static_pointer_cast<SearchTableCell>(weak.lock())) self->leftButtonClicked();
        });
        cell->m_rightHalf->addAction(ControlEvent::TouchUpInside, "rightButtonClicked:", [weak](Control&) {
            if (auto self = std::static_pointer_cast<SearchTableCell>(weak.lock()))
                self->rightButtonClicked();
        });
        return cell;
    };
    Nib::registerNib(kPhoneNib, [withActions] {
        return withActions(makeCell(Device::current().portraitScreenSize().width, kPhoneRowHeight, false));
    });
    Nib::registerNib(kPadNib, [withActions] { return withActions(makeCell(768, kPadRowHeight, true)); });
    Nib::registerNib(kPadLandNib, [withActions] { return withActions(makeCell(1024, kPadRowHeight, true)); });
    for (const auto& nib : kPadNibs) {
        // Portrait width from the long side: 1366 gives 1024 and every other entry 834, while
        // landscape uses the long side itself. The 1112 entry therefore makes cells 834 and 1112
        // wide.
        const double shortSide = nib.longSide == 1366 ? 1024 : 834;
        const double longSide = nib.longSide;
        Nib::registerNib(nib.portrait, [withActions, shortSide] {
            return withActions(makeCell(shortSide, kPadRowHeight, true));
        });
        Nib::registerNib(nib.landscape, [withActions, longSide] {
            return withActions(makeCell(longSide, kPadRowHeight, true));
        });
    }
}
