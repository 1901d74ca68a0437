#include "Classes/Catalogue/SearchScenes.h"

#include <typeinfo>

#include "Classes/App/RotationNavigationController.h"
#include "Classes/Catalogue/SearchComicsViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {

struct SourceList {
    const char* storyboard;
    const char* scene;
};
constexpr SourceList kSourceLists[] = {{"Main_iPhone", "sourceVC"}, {"Main_iPad", "sourceVC2"}};
constexpr double kIconSize = 22;

} // namespace

void SearchScenes::registerScenes() {
    SearchComicsViewController::registerScenes();
    for (const auto& list : kSourceLists) {
        const std::string storyboard = list.storyboard;
        const std::string scene = list.scene;
        Storyboard::registerScene(storyboard, kSourceListFromMoreScene, [storyboard, scene] {
            auto named = Storyboard::named(storyboard);
            auto destination = named ? named->instantiateViewController(scene) : nullptr;
            if (destination) destination->setHidesBottomBarWhenPushed(true);
            return destination;
        });
        Storyboard::registerSegue(storyboard, kMoreScene, kSourceControlSegue, kSourceListFromMoreScene,
                                  SegueKind::Show);
    }
}

std::shared_ptr<NavigationController> SearchScenes::presentSearch(TabBarController& tabBar) {
    auto storyboard = tabBar.storyboard() ? tabBar.storyboard() : Storyboard::main();
    auto search = storyboard
                      ? storyboard->instantiateViewController(SearchComicsViewController::kSceneIdentifier)
                      : nullptr;
    if (!search) return nullptr;
    auto navigation = std::make_shared<RotationNavigationController>(search);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    tabBar.presentViewController(navigation, true);
    return navigation;
}

void SearchScenes::addSearchButtonToHomePlaceholder(TabBarController& tabBar) {
    auto storyboard = tabBar.storyboard() ? tabBar.storyboard() : Storyboard::main();
    if (!storyboard || storyboard->hasScene(kHomeScene) || tabBar.viewControllers().empty()) return;
    auto* home = dynamic_cast<NavigationController*>(tabBar.viewControllers().front().get());
    ViewController* placeholder = home ? home->topViewController() : nullptr;
    if (!placeholder || typeid(*placeholder) != typeid(ViewController)) return;
    auto icon =
        IconFont::image("ion-search", kIconSize, Color::system(SystemColor::White), {kIconSize, kIconSize});
    if (!icon) return;
    TabBarController* bar = &tabBar; // not owned: the window keeps the root tab bar for the process's life
    auto button = BarButtonItem::withImage(*icon, BarButtonStyle::Plain,
                                           "searchClicked:", [bar](BarButtonItem&) { presentSearch(*bar); });
    button->setTintColor(Color::system(SystemColor::White));
    placeholder->navigationItem().setRightBarButtonItem(button);
}
