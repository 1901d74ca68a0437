/*
 * Strip cell holding one page view made at a 320 x 400 frame and resized to the content view on
 * each layout; the ring stays centred.
 */
#include "Classes/Reader/ImageViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"

using namespace platform::ui;

ImageViewCell::ImageViewCell() {
    m_imageScrollView = ImageScrollView::create(Rect{0, 0, 320, 400});
    contentView().addSubview(m_imageScrollView);
}

void ImageViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    // The page view follows the row's height; the ring stays in its middle.
    const Rect bounds = contentView().bounds();
    if (m_imageScrollView->frame() != bounds) {
        m_imageScrollView->setFrame(bounds);
        // A zoomed page keeps its image view and content size, so a row resize does not undo the
        // zoom.
        if (m_imageScrollView->zoomScale() == 1) {
            m_imageScrollView->zoomImageView()->setFrame(Rect{{0, 0}, bounds.size});
            m_imageScrollView->setContentSize(bounds.size);
        }
    }
    if (auto& ring = m_imageScrollView->radialView())
        ring->setCenter({bounds.size.width / 2, bounds.size.height / 2});
}
