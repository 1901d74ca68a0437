#pragma once

#include <memory>

namespace platform::ui {
class NavigationController;
class TabBarController;
} // namespace platform::ui

// The scenes the catalogue's search side adds to the main storyboards: "searchvc" with its cell nibs,
// the related-comics list "relatedmanga" (the detail page's segue of that name leads to it), and the segue
// "sourcecontrol" from the More menu to the website list (pushed in the More tab with the tab bar hidden).
class SearchScenes final {
public:
    SearchScenes() = delete;

    static void registerScenes();

    // The search screen as the library screens open it: from the tab bar's storyboard, in a navigation
    // controller of its own, full screen, presented by the tab bar controller. Null when it cannot.
    static std::shared_ptr<platform::ui::NavigationController>
    presentSearch(platform::ui::TabBarController& tabBar);

    static constexpr const char* kSourceControlSegue = "sourcecontrol";
    static constexpr const char* kMoreScene = "More";
    // The website list as the More menu's segue shows it.
    static constexpr const char* kSourceListFromMoreScene = "sourceListFromMore";
};
