#include "Classes/Catalogue/TouchableUITableView.h"

#include "platform/ui/Button.h"

bool TouchableUITableView::touchesShouldCancelInContentView(platform::ui::View& view) {
    if (dynamic_cast<platform::ui::Button*>(&view)) return true;
    return dynamic_cast<platform::ui::Control*>(&view) == nullptr;
}
