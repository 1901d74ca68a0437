#pragma once

#include "Classes/Detail/ComicDetail.h"
#include "platform/ui/NavigationController.h"

namespace testsupport {

// The detail page a screen pushed on that navigation controller, loaded, as its opener handed it over;
// null when the top screen is something else.
inline ComicDetail* pushedDetail(platform::ui::NavigationController* navigation) {
    auto* detail = navigation ? dynamic_cast<ComicDetail*>(navigation->topViewController()) : nullptr;
    if (detail) detail->view();
    return detail;
}

} // namespace testsupport
