// The detail screen's lifecycle and the actions of its bars that open other screens.
#include "Classes/Detail/ComicDetail.h"

#include "Classes/Detail/DetailLayout.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using namespace platform::ui;

void ComicDetail::viewWillLayoutSubviews() {
    if (!m_comicInfoContentView) createComicIntroContentView();
    if (!m_gridView) {
        createGridView();
        // The bars' insets were worked out before the grid existed.
        if (auto* navigation = navigationController()) navigation->adjustScrollViewInsets();
        m_gridView->setContentOffset(m_gridView->minimumContentOffset());
    }
}

void ComicDetail::viewDidAppear(bool) {
    if (m_isFromComicShelf) {
        m_isFromComicShelf = false;
        continueReadClicked();
    }
}

void ComicDetail::viewWillDisappear(bool) {
    auto* navigation = navigationController();
    bool stacked = false;
    if (navigation)
        for (const auto& vc : navigation->viewControllers())
            stacked = stacked || vc.get() == this;
    if (!stacked) m_isDissmissing = true;
}

void ComicDetail::bookMarkClicked() {
    auto board = storyboard() ? storyboard() : Storyboard::main();
    if (!board || !board->hasScene(kBookmarkScene)) return;
    auto list = board->instantiateViewController(kBookmarkScene);
    if (!list) return;
    list->setModalPresentationStyle(Device::current().isPad() ? ModalPresentationStyle::FormSheet
                                                              : ModalPresentationStyle::FullScreen);
    presentViewController(list, true);
}

void ComicDetail::reportClicked() {}

void ComicDetail::relatedMoreBarItemClicked() {}
