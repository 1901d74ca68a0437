#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class ImageView;
class ThumbnailStripView;

// Where the strip's images come from. Asked again on every reload; an index without an image shows an
// empty slot.
class ThumbnailStripDataSource {
public:
    virtual ~ThumbnailStripDataSource() = default;
    virtual size_t numberOfImagesForThumbStripView(ThumbnailStripView& strip) = 0;
    virtual std::optional<Image> thumbStripViewImageAtIndex(ThumbnailStripView& strip, size_t index) = 0;
};

// Told which thumbnail the user picked.
class ThumbnailStripDelegate {
public:
    virtual ~ThumbnailStripDelegate() = default;
    virtual void thumbStripViewDidSelectImageWithIndex(ThumbnailStripView& strip, size_t index) = 0;
};

// A horizontal row of small images that scrolls sideways (drags, and the wheel in either direction). The
// selected thumbnail is drawn enlarged and kept in view; a tap on a thumbnail selects it and tells the
// delegate. Only the thumbnails in view (and one either side) have a view and an image: the strip asks its
// data source for an index as it scrolls into view, and keeps only what it last gave for those, so a row
// of thousands costs what a screenful does. A reload asks again.
class ThumbnailStripView : public ScrollView {
public:
    // Gap between two thumbnails and around the row, in points.
    static constexpr double kSpacing = 4;
    // The enlarged thumbnail is this much larger than the others.
    static constexpr double kEnlargement = 1.4;
    static constexpr double kAnimationDuration = 0.2;

    ThumbnailStripView();
    explicit ThumbnailStripView(Rect frame);
    ~ThumbnailStripView() override;

    void setDataSource(std::weak_ptr<ThumbnailStripDataSource> source) { m_dataSource = std::move(source); }
    void setStripDelegate(std::weak_ptr<ThumbnailStripDelegate> delegate) {
        m_stripDelegate = std::move(delegate);
    }

    // Asks the data source for the count and the images in view.
    void reloadData();
    // Asks again for one image when it is in view; an index beyond the count or out of view is ignored (it
    // is asked for when it scrolls into view).
    void reloadImageAtIndex(size_t index);
    size_t numberOfImages() const { return m_count; }
    // The image shown at `index`; nothing out of view.
    const std::optional<Image>& imageAtIndex(size_t index) const;
    // The indexes that have a view: [first, end).
    std::pair<size_t, size_t> indexesInView() const { return {m_first, m_first + m_views.size()}; }
    // The view of thumbnail `index`; null out of view.
    std::shared_ptr<ImageView> viewOfThumbnail(size_t index) const;

    std::optional<size_t> selectedIndex() const { return m_selected; }
    // Enlarges the thumbnail at `index` and scrolls it into the middle; an index beyond the count clears
    // the selection.
    void setSelectedIndex(size_t index, bool animated);
    // Puts the enlarged thumbnail in place again at once (after its image changed).
    void repositionEnlargedThumbnail();

    // Where thumbnail `index` sits, in content coordinates.
    Rect frameOfThumbnail(size_t index) const;
    // The thumbnail under a point in content coordinates.
    std::optional<size_t> indexAtPoint(Point p) const;
    // The user's tap on a thumbnail: selects it and tells the delegate. False for an index beyond the count.
    bool userSelectThumbnail(size_t index);

    // A vertical wheel moves the row sideways.
    Point wheelDelta(Point delta) const override;

    void layoutSubviews() override;

protected:
    bool performTap(Point p) override;
    void encode(nlohmann::json& j) const override;
    void contentOffsetChanged() override;

private:
    Size slotSize() const;
    // The indexes the bounds show, one more either side.
    std::pair<size_t, size_t> rangeInView() const;
    // Sizes the row, gives the indexes coming into view their views and images (with `askAll` every one in
    // view is asked again) and places the views.
    void placeThumbnails(bool askAll = false);
    void scrollSelectedIntoMiddle(bool animated);
    void styleThumbnail(ImageView& view, bool selected) const;

    std::weak_ptr<ThumbnailStripDataSource> m_dataSource;
    std::weak_ptr<ThumbnailStripDelegate> m_stripDelegate;
    size_t m_count = 0;
    // View k shows index m_first + k, with image m_images[k].
    size_t m_first = 0;
    std::vector<std::optional<Image>> m_images;
    std::vector<std::shared_ptr<ImageView>> m_views;
    std::optional<size_t> m_selected;
};

} // namespace platform::ui
