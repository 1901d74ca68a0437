#pragma once

#include <cstdint>
#include <memory>
#include <optional>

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
class ImageViewController final : public platform::ui::ViewController {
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

    const std::shared_ptr<platform::ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<platform::ui::RadialProgressView>& radialView() const { return m_radial; }
    const std::shared_ptr<platform::ui::Button>& errorButton() const { return m_errorButton; }
    bool isPolling() const;

    // Reads and decodes the page file now; false when it is missing or does not decode.
    bool checkImageUpdate();

    static constexpr double kPollInterval = 1.0;

private:
    void showWaiting(bool failed);

    int64_t m_pageIndex = 0;
    int64_t m_pagesCount = 0;
    std::shared_ptr<ChapterJson> m_bookValume;
    std::weak_ptr<ImageVCDelegate> m_delegate;
    std::shared_ptr<platform::ui::ImageView> m_imageView;
    std::shared_ptr<platform::ui::RadialProgressView> m_radial;
    std::shared_ptr<platform::ui::Button> m_errorButton;
    std::shared_ptr<platform::ui::Timer> m_checkImageTimer;
};
