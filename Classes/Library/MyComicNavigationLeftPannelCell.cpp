/*
 * Builds a tablet left-panel row with a background image view placed beneath the cell's content.
 * The view starts as wide as the screen, switches between the normal and selected image whenever
 * the selection changes, and is stretched to the cell's actual width and sent back again at every
 * layout.
 */
#include "Classes/Library/MyComicNavigationLeftPannelCell.h"

#include "Classes/App/Common.h"
#include "platform/ui/ImageView.h"

using namespace platform::ui;

MyComicNavigationLeftPannelCell::MyComicNavigationLeftPannelCell(TableViewCellStyle style,
                                                                 std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    // Screen width is only a starting value; layoutSubviews resets the width to the cell's bounds.
    m_background = std::make_shared<ImageView>(Rect{0, 0, Common::screenSize().width, kHeight});
    m_background->setImage(capImage(kBackgroundImage));
    // Stretched with the cell's width.
    m_background->setContentMode(ContentMode::ScaleToFill);
    insertSubview(m_background, 0);
}

void MyComicNavigationLeftPannelCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    // Runs after the base call so the background always matches the final selection state.
    m_background->setImage(capImage(selected ? kSelectedBackgroundImage : kBackgroundImage));
}

Image MyComicNavigationLeftPannelCell::capImage(const std::string& name) {
    // The bundle image drawn stretched; its caps keep the rounded ends (drawn by the front end).
    return Image::named(name);
}

void MyComicNavigationLeftPannelCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    Rect frame = m_background->frame();
    frame.size.width = bounds().width();
    m_background->setFrame(frame);
    // Sent back each layout so subviews added by the base layout stay above the background.
    sendSubviewToBack(m_background.get());
}
