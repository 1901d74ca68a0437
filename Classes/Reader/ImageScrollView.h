#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/Image.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScrollView.h"

class ChapterJson;

namespace platform::ui {
class Button;
class ImageView;
class RadialProgressView;
} // namespace platform::ui

// What a zoomable page view asks of its page controller.
class ScrollImageDelegate {
public:
    virtual ~ScrollImageDelegate() = default;
    virtual void nextPage4PageCurl() = 0;
    virtual void previousPage4PageCurl() = 0;
    virtual void errorBtnClicked() = 0;
    virtual bool respondsToFailedYetInView() const { return true; }
    virtual bool failedYetInView(int64_t imageIndex) = 0;
};

// The zoomable view of one page image (or one half of a wide page): finds and reads the page file itself,
// fits it to its frame, shows a progress ring while the file is missing and the error button once the page
// failed, zooms on double tap, and in the page-curl mode turns a drag against the edge of a zoomed page
// into a request for the neighbouring page. Main thread.
class ImageScrollView final : public platform::ui::ScrollView, public platform::ui::ScrollViewDelegate {
public:
    // For a strip cell: an image view of the same frame, the ring, zoom 0.5 to 2.
    static std::shared_ptr<ImageScrollView> create(platform::ui::Rect frame);
    // For a page controller: nothing shown until setIndex.
    static std::shared_ptr<ImageScrollView>
    create(platform::ui::Rect frame, std::shared_ptr<ChapterJson> bookVolume, int64_t pagesCount);
    explicit ImageScrollView(platform::ui::Rect frame);
    std::string typeName() const override { return "ImageScrollView"; }

    void setScrollImageDelegate(std::weak_ptr<ScrollImageDelegate> d) { m_delegate = std::move(d); }

    void setIndex(int64_t display);
    int64_t index() const { return m_index; }
    int64_t realImageIndex(int64_t display) const;
    bool isTwoPageVol() const;
    // The page file of the display index, its half when the chapter is split and the image is wide; read
    // now. A page view still showing the same file as it is now gives its bitmap instead of a second
    // decode (a container rebuilt for another mode shows the very picture the display already has).
    // Nothing while the file is missing or does not decode.
    std::shared_ptr<const platform::media::Image> imageAtIndex(int64_t display) const;
    void displayImage(const std::shared_ptr<const platform::media::Image>& image);
    void checkImageUpdate(int64_t display);
    void showZoomedImage(const platform::media::Image& image);
    // The same for a bitmap decoded elsewhere, shared rather than copied on the main thread.
    void showZoomedImage(std::shared_ptr<const platform::media::Image> image);
    void configureForImageSize(platform::ui::Size size);
    // Zoom limits for the current screen: the fitted scale s, from s / 2 to 2 s. None while no image is
    // shown.
    void setMaxMinZoomScalesForCurrentBounds();
    // After a rotation: the limits above, zoomed to the fitted scale, the content at its top-left corner.
    void recoverFromResizing();
    // Fits the shown picture again to the frame the page view has been given since it was shown (its half of
    // a spread, the width between a notched phone's insets); the ring and the error button stay centred.
    void fitToNewFrame();
    // The container's double tap: twice the fitted scale around the point, or back.
    void handleZoom(platform::ui::Point point, platform::ui::Orientation orientation);
    // The strip's double tap: zooms in from scale 1, else back to 1.
    void handleZoom(platform::ui::Point locationInImage);
    void addProgressbar();
    void updateProgress(int tenths);
    void reloadBegin();
    void showError();
    void errorButtonClicked();
    // A drag starts with that velocity (the pan recogniser's).
    void beginDrag(platform::ui::Point velocity);
    platform::ui::Point panVelocity() const { return m_panVelocity; }

    bool showsImage() const;
    bool isZoomed() const { return m_isZoomed; }
    platform::ui::Size imageSize() const { return m_imageSize; }
    double zoomScaleOriganal() const { return m_zoomScaleOriganal; }
    const std::shared_ptr<platform::ui::ImageView>& zoomImageView() const { return m_zoomImageView; }
    const std::shared_ptr<platform::ui::RadialProgressView>& radialView() const { return m_radialView; }
    const std::shared_ptr<platform::ui::Button>& errorImageView() const { return m_errorImageView; }

    void layoutSubviews() override;
    platform::ui::View* viewForZooming(platform::ui::ScrollView&) override;
    void scrollViewDidZoom(platform::ui::ScrollView&) override;
    void scrollViewDidEndZooming(platform::ui::ScrollView&, platform::ui::View*, double scale) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    static constexpr double kErrorButtonSide = 200;

private:
    // The page file of the display index; nullopt without a chapter.
    std::optional<std::string> pageFilePath(int64_t display) const;

    platform::ui::Size m_imageSize;
    bool m_isZoomed = false;
    std::shared_ptr<ChapterJson> m_comicVolume;
    int64_t m_pagesCount = 0;
    double m_zoomScaleOriganal = 1;
    int64_t m_index = 0;
    std::shared_ptr<platform::ui::ImageView> m_zoomImageView;
    std::shared_ptr<platform::ui::RadialProgressView> m_radialView;
    std::shared_ptr<platform::ui::Button> m_errorImageView;
    std::weak_ptr<ScrollImageDelegate> m_delegate;
    platform::ui::Point m_panVelocity;
};
