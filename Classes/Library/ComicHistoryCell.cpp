/*
 * Builds and lays out one reading-history row: a cover button and four stacked labels placed in
 * the cell's content view. A touch on the cover reports the cell's tag to the delegate, which is
 * held weakly so that a tap after the delegate is gone is dropped. A tap on the chapter label is
 * forwarded to whatever lastestReadAction the screen has set. setEditing turns both touch targets
 * off while the table edits, and layoutSubviews places every view from fixed metrics on each pass.
 */
#include "Classes/Library/ComicHistoryCell.h"

#include <algorithm>

#include "Classes/Library/HisCellViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

namespace {

// Fixed metrics in points; for a 104-point content view the cover sits 8 points from the top and
// the bottom, since (104 − 88) / 2 = 8.
constexpr double kMargin = 10;
constexpr double kCoverWidth = 64;
constexpr double kCoverHeight = 88;
constexpr double kTextGap = 12;
constexpr double kNameHeight = 22;
constexpr double kLineHeight = 19;

} // namespace

ComicHistoryCell::ComicHistoryCell() : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    m_cover = std::make_shared<Button>();
    m_cover->setAccessibilityIdentifier("hisCover");
    // The cover fills the button instead of showing at its own pixel size.
    m_cover->setContentHorizontalAlignment(ContentHorizontalAlignment::Fill);
    m_cover->setContentVerticalAlignment(ContentVerticalAlignment::Fill);
    // The lambda captures this; the button is a subview of this same cell.
    m_cover->addAction(ControlEvent::TouchUpInside, "coverclicked:", [this](Control&) { coverclicked(); });
    m_comicName = std::make_shared<Label>();
    m_comicName->setFont(Font::boldSystem(16));
    m_sourceLabel = std::make_shared<Label>();
    m_sourceLabel->setFont(Font::system(13));
    m_sourceLabel->setTextColor(Color::system(SystemColor::SecondaryLabel));
    m_lastestReadVolName = std::make_shared<Label>();
    m_lastestReadVolName->setFont(Font::system(14));
    m_lastestReadVolName->setAccessibilityIdentifier("hisLastRead");
    m_readingDate = std::make_shared<Label>();
    m_readingDate->setFont(Font::system(13));
    m_readingDate->setTextColor(Color::system(SystemColor::SecondaryLabel));
    // The tap only forwards; when no action has been set it does nothing.
    m_lastestReadTap = GestureRecognizer::tap("lastestReadClicked:", [this](GestureRecognizer& g) {
        if (lastestReadAction) lastestReadAction(g);
    });
    m_lastestReadVolName->addGestureRecognizer(m_lastestReadTap);
    // The five views are upcast so that one initializer list can hold them all.
    for (const std::shared_ptr<View>& v :
         {std::static_pointer_cast<View>(m_cover), std::static_pointer_cast<View>(m_comicName),
          std::static_pointer_cast<View>(m_sourceLabel), std::static_pointer_cast<View>(m_lastestReadVolName),
          std::static_pointer_cast<View>(m_readingDate)})
        contentView().addSubview(v);
    setBackgroundColor(Color::clear());
}

void ComicHistoryCell::coverclicked() {
    // The tag is the row; when the delegate has gone away the tap is dropped.
    if (auto d = delegate()) d->gotoComicDetail(tag());
}

void ComicHistoryCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
}

void ComicHistoryCell::setEditing(bool editing, bool animated) {
    TableViewCell::setEditing(editing, animated);
    m_cover->setUserInteractionEnabled(!editing);
    m_lastestReadTap->setEnabled(!editing);
}

void ComicHistoryCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect area = contentView().bounds();
    // With a 104-point area coverY is 8. When the area is shorter than 88, coverY clamps to 0 and
    // the cover shrinks to the area's height.
    const double coverY = std::max(0.0, (area.height() - kCoverHeight) / 2);
    m_cover->setFrame({kMargin, coverY, kCoverWidth, std::min(kCoverHeight, area.height())});
    // The text column starts at 10 + 64 + 12 = 86 points.
    const double x = kMargin + kCoverWidth + kTextGap;
    // For a 375-point-wide area this gives 375 − 86 − 10 = 279; it never goes below 0.
    const double width = std::max(0.0, area.width() - x - kMargin);
    // The labels stack with 2-point gaps. For coverY 8 the name sits at 10–32, the website at
    // 34–53, the chapter at 55–74 and the date at 76–95, all inside a 104-point row.
    double y = coverY + 2;
    m_comicName->setFrame({x, y, width, kNameHeight});
    y += kNameHeight + 2;
    m_sourceLabel->setFrame({x, y, width, kLineHeight});
    y += kLineHeight + 2;
    m_lastestReadVolName->setFrame({x, y, width, kLineHeight});
    y += kLineHeight + 2;
    m_readingDate->setFrame({x, y, width, kLineHeight});
}
