#include "Classes/Catalogue/TouchableUICollectionView.h"

#include "platform/ui/Button.h"

bool TouchableUICollectionView::touchesShouldCancelInContentView(platform::ui::View& view) {
    if (dynamic_cast<platform::ui::Button*>(&view)) return true;
    // A scroll view keeps the touch of any other control and cancels plain views.
    return dynamic_cast<platform::ui::Control*>(&view) == nullptr;
}
