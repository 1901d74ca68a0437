#pragma once

#include <memory>

#include "Classes/App/StorageScreenOpening.h"

// Opens the storage screen (scene "storageVC" of the main storyboard) for the application delegate.
class StorageScreenOpener final : public StorageScreenOpening {
public:
    void presentStorageScreen(platform::ui::ViewController& root) override;

    // Shows `storage` in a navigation controller of its own over `from`: a form sheet on a tablet, so
    // its close button and a tap outside it dismiss it.
    static void present(platform::ui::ViewController& from,
                        std::shared_ptr<platform::ui::ViewController> storage);
};
