#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

// A collection view on which a drag that starts on a button still scrolls: a touch that moves is taken
// from a button as from any other content view.
class TouchableUICollectionView : public platform::ui::CollectionView {
public:
    using platform::ui::CollectionView::CollectionView;
    // Whether a drag that began on `view` cancels that view's touch and scrolls instead.
    virtual bool touchesShouldCancelInContentView(platform::ui::View& view);
};
