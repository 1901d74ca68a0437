#pragma once

#include "Classes/App/StorageScreenOpening.h"

// Opens the storage screen (scene "storageVC" of the main storyboard) for the application delegate.
class StorageScreenOpener final : public StorageScreenOpening {
public:
    void presentStorageScreen(platform::ui::ViewController& root) override;
};
