#pragma once

#include "platform/ui/TableView.h"

// A table on which a drag that starts on a button still scrolls (see TouchableUICollectionView).
class TouchableUITableView : public platform::ui::TableView {
public:
    using platform::ui::TableView::TableView;
    virtual bool touchesShouldCancelInContentView(platform::ui::View& view);
};
