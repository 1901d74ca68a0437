#include "Classes/Library/StorageScreenOpener.h"

#include <memory>

#include "Classes/Library/ComicStorageViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using namespace platform::ui;

void StorageScreenOpener::presentStorageScreen(ViewController& root) {
    auto storyboard = Storyboard::main();
    if (!storyboard || !storyboard->hasScene(ComicStorageViewController::kSceneIdentifier)) return;
    auto storage = storyboard->instantiateViewController(ComicStorageViewController::kSceneIdentifier);
    if (!storage) return;
    auto navigation = std::make_shared<NavigationController>(storage);
    if (Device::current().isPad()) navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root.presentViewController(navigation, true);
}
