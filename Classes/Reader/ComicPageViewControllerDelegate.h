#pragma once

#include <cstdint>
#include <memory>

namespace platform::ui {
class ViewController;
}

// What the page container asks of the reader and tells it.
class ComicPageViewControllerDelegate {
public:
    virtual ~ComicPageViewControllerDelegate() = default;
    // A fresh page controller for the display index, or null outside the chapter.
    virtual std::shared_ptr<platform::ui::ViewController> viewControllerForPage(int64_t page) = 0;
    virtual int64_t pagesCount() const = 0;
    // A drag past either end in the scroll style: leave for the next or previous chapter.
    virtual void nextChaper() {}
    virtual void previousChapter() {}
    // A curl past either end: change chapter in place.
    virtual void nextChaperWithoutQuit() {}
    virtual void preChaperWithoutQuit() {}
    virtual bool isTwoPageModeInLandscape4Pad() const { return false; }
    // Told after the reported page changed.
    virtual void bookControllerDidTurnToPage(int64_t /*page*/) {}
    // A turn is starting: the reader hides its controls.
    virtual void enterFullScreenWithoutAnimation() {}
};
