/*
 * Registers, for both the phone and iPad main storyboards, the scene builders and the More-menu
 * segue that the search side adds. It also presents the search screen modally from the tab bar.
 * The website-list builder instantiates the storyboard's own list scene on each request.
 */
#include "Classes/Catalogue/SearchScenes.h"

#include "Classes/App/RotationNavigationController.h"
#include "Classes/Catalogue/RelatedMangasVC.h"
#include "Classes/Catalogue/SearchComicsViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {

struct SourceList {
    const char* storyboard;
    const char* scene;
};
// One entry per storyboard, since the phone and iPad storyboards name their website-list scene
// differently.
constexpr SourceList kSourceLists[] = {{"Main_iPhone", "sourceVC"}, {"Main_iPad", "sourceVC2"}};

} // namespace

void SearchScenes::registerScenes() {
    SearchComicsViewController::registerScenes();
    for (const auto& list : kSourceLists) {
        // The builder captures these strings by value, so it owns its own copies of both names.
        const std::string storyboard = list.storyboard;
        const std::string scene = list.scene;
        Storyboard::registerScene(storyboard, kSourceListFromMoreScene, [storyboard, scene] {
            auto named = Storyboard::named(storyboard);
            // Null when the storyboard or its scene is missing; the builder then returns null and
            // nothing is hidden.
            auto destination = named ? named->instantiateViewController(scene) : nullptr;
            if (destination) destination->setHidesBottomBarWhenPushed(true);
            return destination;
        });
        Storyboard::registerSegue(storyboard, kMoreScene, kSourceControlSegue, kSourceListFromMoreScene,
                                  SegueKind::Show);
        Storyboard::registerScene(storyboard, RelatedMangasVC::kSceneIdentifier,
                                  [] { return std::make_shared<RelatedMangasVC>(); });
    }
}

std::shared_ptr<NavigationController> SearchScenes::presentSearch(TabBarController& tabBar) {
    // A tab bar without a storyboard falls back to the main one; with neither, or with no search
    // scene, nothing is presented and null is returned.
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
