/*
 * Builds a bookmark row in code: two labels stacked in the content view, a 17-point black chapter
 * title over a 13-point grey page line, both inset 15 points. The constructor places them for a
 * 320-point row. layoutSubviews then stretches them to the actual content width, so the first
 * frames only matter until the first layout.
 */
#include "Classes/Reader/BookMarkTableCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

using namespace platform::ui;

BookMarkTableCell::BookMarkTableCell(bool fromPrototype)
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame({0, 0, 320, kRowHeight});
    m_bookVolumeNameLabel = std::make_shared<Label>(Rect{15, 8, 290, 24});
    m_bookVolumeNameLabel->setFont(Font::system(17));
    m_bookVolumeNameLabel->setTextColor(Color::black());
    m_bookVolumeNameLabel->setBackgroundColor(Color::clear());
    m_bookVolumeNameLabel->setAccessibilityIdentifier("bookVolumeNameLabel");
    m_pageSequenceNumLabel = std::make_shared<Label>(Rect{15, 34, 290, 18});
    m_pageSequenceNumLabel->setFont(Font::system(13));
    m_pageSequenceNumLabel->setTextColor(Color::gray());
    m_pageSequenceNumLabel->setBackgroundColor(Color::clear());
    m_pageSequenceNumLabel->setAccessibilityIdentifier("pageSequenceNumLabel");
    contentView().addSubview(m_bookVolumeNameLabel);
    contentView().addSubview(m_pageSequenceNumLabel);
    // Cells from a prototype keep their own background; only cells made in code get the tint.
    if (!fromPrototype) setBackgroundColor(Color::rgb255(255, 248, 250));
}

void BookMarkTableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // Fifteen points are taken off each side, and the width never goes below zero; a 375-point
    // content view gives labels 345 wide.
    const double width = std::max(0.0, contentView().bounds().width() - 30);
    m_bookVolumeNameLabel->setFrame({15, 8, width, 24});
    m_pageSequenceNumLabel->setFrame({15, 34, width, 18});
}
