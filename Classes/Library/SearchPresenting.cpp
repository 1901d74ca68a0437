/*
 * Finds the search scene, wraps it in a full-screen navigation controller and presents it from the
 * tab bar when there is one. It returns quietly when no storyboard, scene or instance is
 * available.
 */
#include "Classes/Library/SearchPresenting.h"

#include <memory>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {
constexpr const char* kSearchScene = "searchvc";
}

void presentSearchScreen(ViewController& from) {
    TabBarController* tabs = from.tabBarController();
    // Falls back to the main storyboard when the screen has no tab bar or the tab bar has no
    // storyboard.
    auto storyboard = tabs && tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(kSearchScene)) return;
    auto search = storyboard->instantiateViewController(kSearchScene);
    if (!search) return;
    auto navigation = std::make_shared<NavigationController>(search);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // Presenting from the tab bar covers its bar too; without one the screen itself presents.
    ViewController* presenter = tabs ? static_cast<ViewController*>(tabs) : &from;
    presenter->presentViewController(navigation, false);
}
