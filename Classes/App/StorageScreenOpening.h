#pragma once

namespace platform::ui {
class ViewController;
}

// How the application delegate opens the storage screen when the reader accepts its low-space question.
// The library implements it; the process hands it to the delegate.
class StorageScreenOpening {
public:
    virtual ~StorageScreenOpening() = default;

    // Presents the storage screen over `root` in a navigation container of its own (a form sheet on a
    // tablet).
    virtual void presentStorageScreen(platform::ui::ViewController& root) = 0;
};
