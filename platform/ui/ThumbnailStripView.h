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
// delegate. The strip keeps only what its data source last gave it: a reload asks again.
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

    // Asks the data source for the count and every image.
    void reloadData();
    // Asks again for one image; an index beyond the count is ignored.
    void reloadImageAtIndex(size_t index);
    size_t numberOfImages() const { return m_images.size(); }
    const std::optional<Image>& imageAtIndex(size_t index) const;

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

private:
    Size slotSize() const;
    void placeThumbnails();
    void scrollSelectedIntoMiddle(bool animated);
    void styleThumbnail(ImageView& view, bool selected) const;

    std::weak_ptr<ThumbnailStripDataSource> m_dataSource;
    std::weak_ptr<ThumbnailStripDelegate> m_stripDelegate;
    std::vector<std::optional<Image>> m_images;
    std::vector<std::shared_ptr<ImageView>> m_views;
    std::optional<size_t> m_selected;
};

} // namespace platform::ui
