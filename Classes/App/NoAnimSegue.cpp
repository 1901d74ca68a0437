/*
 * Pushes the segue's destination without animation onto the source's navigation controller, or
 * onto the source itself when it is one.
 */
#include "Classes/App/NoAnimSegue.h"

#include "platform/ui/NavigationController.h"

void NoAnimSegue::perform(const platform::ui::StoryboardSegue& segue) {
    if (!segue.source || !segue.destination) return;
    auto* nav = segue.source->navigationController();
    if (!nav) nav = dynamic_cast<platform::ui::NavigationController*>(segue.source);
    if (nav) nav->pushViewController(segue.destination, false);
}
