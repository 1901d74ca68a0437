/*
 * Dismisses the sheet that holds the screen when something presented it. Otherwise, inside a
 * navigation stack, it pops back to the screen pushed just before this one.
 */
#include "Classes/App/ScreenClosing.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"

using namespace platform::ui;

void closeScreen(ViewController& screen) {
    auto* navigation = screen.navigationController();
    ViewController& shown = navigation ? static_cast<ViewController&>(*navigation) : screen;
    if (shown.presentingViewController()) {
        shown.dismissViewController(true);
        return;
    }
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    auto at = std::find_if(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == &screen; });
    // A screen that is not on the stack, or that sits at its root, has nothing beneath it to
    // return to, so it stays.
    if (at == stack.end() || at == stack.begin()) return;
    navigation->popToViewController(std::prev(at)->get(), true);
}
