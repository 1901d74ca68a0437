// The reader's chapter moves: by leaving (the opener opens the neighbouring chapter) and in place, the two
// arrow buttons and the end-of-comic toasts.

#include "Classes/Model/ChapterJson.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderChapterMoves.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

// ---- Chapter moves ---------------------------------------------------------------------------------------

namespace {

ReaderChapterMoves::Position positionOf(const ComicReaderOpening& o) {
    return {o.isFromDownloader, o.volumeId, o.volIndexInDownloadedComicItem, o.countOfVlolumes};
}

size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

} // namespace

void ComicReaderViewController::addVolumeIndicatorButtons() {
    if (m_volumePreviousButton) return;
    const double side = ReaderChromeLayout::arrowSide(Device::current().isPad());
    const Color colour = Color::white(0.1, 0.8);
    const auto frames = chromeFrames();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto reader = [weak] { return std::static_pointer_cast<ComicReaderViewController>(weak.lock()); };

    m_volumeNextButton = std::make_shared<Button>(frames.nextArrow);
    m_volumeNextButton->setImage(IconFont::image("ion-chevron-right", side, colour, {side, side}));
    m_volumeNextButton->setAccessibilityIdentifier("readerNextChapter");
    m_volumeNextButton->addAction(ControlEvent::TouchUpInside, "volumeNextButtonClicked", [reader](Control&) {
        if (auto r = reader()) r->volumeNextButtonClicked();
    });
    m_volumePreviousButton = std::make_shared<Button>(frames.previousArrow);
    m_volumePreviousButton->setImage(IconFont::image("ion-chevron-left", side, colour, {side, side}));
    m_volumePreviousButton->setAccessibilityIdentifier("readerPreviousChapter");
    m_volumePreviousButton->addAction(ControlEvent::TouchUpInside, "volumePreviousButtonClicked",
                                      [reader](Control&) {
                                          if (auto r = reader()) r->volumePreviousButtonClicked(true);
                                      });
    view()->addSubview(m_volumeNextButton);
    view()->addSubview(m_volumePreviousButton);
    if (pref(kHideChButton)) {
        m_volumeNextButton->setHidden(true);
        m_volumePreviousButton->setHidden(true);
    }
}

void ComicReaderViewController::showVolumePrevious() {
    if (pref(kHideChButton) || !m_volumePreviousButton) return;
    auto button = m_volumePreviousButton;
    auto root = view();
    button->setHidden(false);
    View::animate(
        kArrowAnimation,
        [button] {
            button->setOrigin({0, button->frame().origin.y});
        },
        [button, root](bool) { root->bringSubviewToFront(button.get()); });
}

void ComicReaderViewController::showVolumeNext() {
    if (pref(kHideChButton) || !m_volumeNextButton) return;
    auto button = m_volumeNextButton;
    auto root = view();
    button->setHidden(false);
    View::animate(
        kArrowAnimation,
        [button, root] {
            button->setOrigin(
                {root->bounds().size.width - button->frame().size.width, button->frame().origin.y});
        },
        [button, root](bool) { root->bringSubviewToFront(button.get()); });
}

void ComicReaderViewController::hideVolumePrevious() {
    if (pref(kHideChButton) || !m_volumePreviousButton) return;
    auto button = m_volumePreviousButton;
    View::animate(kArrowAnimation, [button] {
        button->setOrigin({-button->frame().size.width, button->frame().origin.y});
        slidOutOfSight(*button);
    });
}

void ComicReaderViewController::hideVolumeNext() {
    if (pref(kHideChButton) || !m_volumeNextButton) return;
    auto button = m_volumeNextButton;
    auto root = view();
    View::animate(kArrowAnimation, [button, root] {
        button->setOrigin({root->bounds().size.width, button->frame().origin.y});
        slidOutOfSight(*button);
    });
}

void ComicReaderViewController::showToast(const std::string& text, const std::string& position,
                                          bool needNavigationView) {
    auto* nav = navigationController();
    auto host = needNavigationView && nav ? nav->view() : view();
    const ToastPosition where = position == "top"      ? ToastPosition::Top
                                : position == "bottom" ? ToastPosition::Bottom
                                                       : ToastPosition::Center;
    presentToast(
        *host, text, kToastDuration, where,
        Font::boldSystem(ReaderChapterMoves::toastFontSize(characterCount(text), Device::current().isPad())));
}

void ComicReaderViewController::preperGoingToVolume() {
    m_isVolumeIndicatorButtonClicked = true;
    willGoToShelfView();
    if (auto* nav = navigationController()) nav->popViewController(false);
}

void ComicReaderViewController::volumeNextButtonClicked() {
    auto keep = shared_from_this();
    const auto move = ReaderChapterMoves::next(positionOf(shownChapter()));
    if (move == ReaderChapterMoves::Move::AtEnd)
        return showToast(platform::localizedString(kAlreadyLastVolumeKey), "center", false);
    if (move != ReaderChapterMoves::Move::Exists) return;
    auto delegate = comicReaderViewControllerDelegate();
    const ComicReaderOpening shown = shownChapter();
    preperGoingToVolume();
    if (!delegate) return;
    if (shown.isFromDownloader)
        delegate->goToNextVol();
    else
        delegate->goToVolume(shown.volumeId + 1);
}

void ComicReaderViewController::volumePreviousButtonClicked(bool fromButton) {
    auto keep = shared_from_this();
    const auto move = ReaderChapterMoves::previous(positionOf(shownChapter()));
    if (move == ReaderChapterMoves::Move::AtEnd)
        return showToast(platform::localizedString(kAlreadyFirstVolumeKey), "center", false);
    if (move != ReaderChapterMoves::Move::Exists) return;
    auto delegate = comicReaderViewControllerDelegate();
    const ComicReaderOpening shown = shownChapter();
    preperGoingToVolume();
    if (!delegate) return;
    if (shown.isFromDownloader) {
        if (fromButton)
            delegate->goToPreviousVol();
        else
            delegate->slideToPreVol(std::nullopt);
    } else if (fromButton) {
        delegate->goToVolume(shown.volumeId - 1);
    } else {
        delegate->slideToPreVol(shown.volumeId - 1);
    }
}

void ComicReaderViewController::nextChaper() {
    showFullScreenAds();
    volumeNextButtonClicked();
}

void ComicReaderViewController::previousChapter() {
    volumePreviousButtonClicked(false);
}

void ComicReaderViewController::nextChaperWithoutQuit() {
    showFullScreenAds();
    if (m_inPlaceRollback) return giveContainerTouchesBack(); // one move at a time
    const auto move = ReaderChapterMoves::next(positionOf(m_opening));
    if (move != ReaderChapterMoves::Move::Exists) {
        giveContainerTouchesBack();
        if (move == ReaderChapterMoves::Move::AtEnd)
            showToast(platform::localizedString(kAlreadyLastVolumeKey), "center", false);
        return;
    }
    beginInPlaceMove();
    setIsSlideToPre(false);
    setToPageNum(0);
    if (isFromDownloader()) {
        if (auto delegate = comicReaderViewControllerDelegate())
            delegate->preperJumpChapterInDownload(*this, true);
    } else {
        setVolumeId(volumeId() + 1);
    }
    gotoChapterWithoutQuit(volumeId());
}

void ComicReaderViewController::preChaperWithoutQuit() {
    if (m_inPlaceRollback) return giveContainerTouchesBack();
    const auto move = ReaderChapterMoves::previous(positionOf(m_opening));
    if (move != ReaderChapterMoves::Move::Exists) {
        giveContainerTouchesBack();
        if (move == ReaderChapterMoves::Move::AtEnd)
            showToast(platform::localizedString(kAlreadyFirstVolumeKey), "center", false);
        return;
    }
    beginInPlaceMove();
    if (isFromDownloader()) {
        if (auto delegate = comicReaderViewControllerDelegate())
            delegate->preperJumpChapterInDownload(*this, false);
    } else {
        setVolumeId(volumeId() - 1);
    }
    setIsSlideToPre(true);
    setToPageNum(pagesCount() - 1);
    gotoChapterWithoutQuit(volumeId());
}

void ComicReaderViewController::gotoChapterWithoutQuit(int64_t chapter) {
    m_stopLoadThumbs = true;
    setAdsClicked(false);
    if (auto delegate = comicReaderViewControllerDelegate()) {
        if (delegate->respondsToGetJlink())
            if (auto link = delegate->getJlink(chapter)) setJLink(*link);
        if (delegate->respondsToGetChName())
            if (auto name = delegate->getChName(chapter)) setChapterName(*name);
    }
    getChapterJson(false);
}
