/*
 * Presents the storage screen from the main storyboard over a given controller, wrapped in a
 * navigation controller of its own. If the storyboard, the scene or the instance is missing,
 * presentStorageScreen does nothing.
 */
#include "Classes/Library/StorageScreenOpener.h"

#include <memory>

#include "Classes/Library/ComicStorageViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using namespace platform::ui;

void StorageScreenOpener::presentStorageScreen(ViewController& root) {
    auto storyboard = Storyboard::main();
    // Checked first, so the storyboard is never asked to instantiate a scene it lacks.
    if (!storyboard || !storyboard->hasScene(ComicStorageViewController::kSceneIdentifier)) return;
    auto storage = storyboard->instantiateViewController(ComicStorageViewController::kSceneIdentifier);
    if (storage) present(root, storage);
}

void StorageScreenOpener::present(ViewController& from, std::shared_ptr<ViewController> storage) {
    auto navigation = std::make_shared<NavigationController>(std::move(storage));
    if (Device::current().isPad()) navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    from.presentViewController(navigation, true);
}
