#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Reader/ImageScrollView.h"
#include "platform/ui/ViewController.h"

class ChapterJson;

namespace platform::ui {
class ImageView;
class RadialProgressView;
class Button;
class Timer;
} // namespace platform::ui

// What a page controller asks of the reader.
class ImageVCDelegate {
public:
    virtual ~ImageVCDelegate() = default;
    virtual void errorBtnClicked() {}
    virtual bool failedYet(int64_t imageIndex) const = 0;
    virtual void nextPage4PageCurl() {}
    virtual void previousPage4PageCurl() {}
};

// The controller of one display index of the page container: shows that page's file (its half in a split
// chapter), a ring while the file is missing, the error mark once the page has failed, and takes the page
// pipeline's notices for its image index.
class ImageViewController final : public platform::ui::ViewController, public ScrollImageDelegate {
public:
    // A controller for display index i of n, or null unless 0 <= i < n, or i is odd and i == n (the blank
    // back page of a last spread).
    static std::shared_ptr<ImageViewController>
    initWithPageIndex(int64_t pageIndex, std::shared_ptr<ChapterJson> bookValume, int64_t pagesCount);
    // A blank page.
    ImageViewController();
    ~ImageViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // After a rotation, once the page has its place: the page view takes the fitted scale of the new screen.
    void didRotateFromInterfaceOrientation(platform::ui::Orientation from);

    int64_t pageIndex() const { return m_pageIndex; }
    int64_t pagesCount() const { return m_pagesCount; }
    // The page-list position of this page; nullopt for a blank page.
    std::optional<int64_t> imageIndex() const;
    bool isBlank() const { return !m_bookValume; }
    bool showsImage() const;

    void setImageVCDelegate(std::weak_ptr<ImageVCDelegate> d) { m_delegate = std::move(d); }
    void changeBgColor(bool black);

    // Notices of the page pipeline, by image index: acted on only for this page.
    void updateDownloadedImage(int64_t imageIndex);
    void updateProgress(int tenths, int64_t imageIndex);
    void showErrorInfo(int64_t imageIndex);
    void reloadImageIndex(int64_t imageIndex);

    const std::shared_ptr<ImageScrollView>& scrollView() const { return m_scrollView; }
    std::shared_ptr<platform::ui::ImageView> imageView() const;
    std::shared_ptr<platform::ui::RadialProgressView> radialView() const;
    std::shared_ptr<platform::ui::Button> errorButton() const;

    // The page view's requests, passed to the reader.
    void nextPage4PageCurl() override;
    void previousPage4PageCurl() override;
    void errorBtnClicked() override;
    bool failedYetInView(int64_t imageIndex) override;
    bool isPolling() const;

    // The page as zoomed, against its own frame: a page zoomed into refuses chapter changes by curl.
    platform::ui::Size zoomedContentSize() const;
    platform::ui::Rect pageFrame() const;
    // A double tap: between the fitted scale and twice it.
    void handleZoom(platform::ui::Point location, platform::ui::Orientation orientation);

    // Shows the page file when none is shown yet; false while it is missing or does not decode.
    bool checkImageUpdate();

    static constexpr double kPollInterval = 1.0;

private:
    int64_t m_pageIndex = 0;
    int64_t m_pagesCount = 0;
    std::shared_ptr<ChapterJson> m_bookValume;
    std::weak_ptr<ImageVCDelegate> m_delegate;
    std::shared_ptr<ImageScrollView> m_scrollView;
    std::shared_ptr<platform::ui::Timer> m_checkImageTimer;
};
