// The reader's night layer, its one-page reload and its answers to the settings screen.

#include <atomic>

#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

// ---- Night mode, one-page reload, settings ---------------------------------------------------------------

void ComicReaderViewController::nightMode() {
    // Any earlier layer is removed first, so repeated calls never stack dim layers.
    if (m_dimView) m_dimView->removeFromSuperview();
    m_dimView = std::make_shared<View>(chromeFrames().nightLayer);
    m_dimView->setBackgroundColor(Color::rgb255(49, 49, 49));
    // objectForKey tells a stored value apart from an absent one. Absent gives the default alpha;
    // a stored value is capped at kNightModeMaxAlpha.
    auto stored = prefs().objectForKey(kNightModeAlphaKey);
    const double alpha = stored ? std::min(prefs().doubleForKey(kNightModeAlphaKey), kNightModeMaxAlpha)
                                : kNightModeDefaultAlpha;
    m_dimView->setAlpha(static_cast<float>(alpha));
    // Touches pass through the layer to the pages under it.
    m_dimView->setUserInteractionEnabled(false);
    m_dimView->setAccessibilityIdentifier("readerNightLayer");
    view()->addSubview(m_dimView);
    // The toolbar, page label and chapter arrows are raised above the new layer, so they are not
    // dimmed.
    for (const auto& above : std::initializer_list<std::shared_ptr<View>>{
             m_toolBar, m_pageIndicatorLabel, m_volumeNextButton, m_volumePreviousButton})
        if (above) view()->bringSubviewToFront(above.get());
}

void ComicReaderViewController::switchToNightModeOrNot() {
    // When enabled, the layer is rebuilt; otherwise it is removed and released.
    if (pref(kNightModeEnabled)) return nightMode();
    if (m_dimView) m_dimView->removeFromSuperview();
    m_dimView.reset();
}

void ComicReaderViewController::adjustDimInNightMode(double alpha) {
    // Only an existing layer changes, under the same cap as nightMode.
    if (m_dimView) m_dimView->setAlpha(std::min(alpha, kNightModeMaxAlpha));
}

void ComicReaderViewController::checkNightMode() {
    // Each bringSubviewToFront puts its view on top, so the order matters: the dim layer goes up
    // first and the chrome ends above it.
    if (!pref(kNightModeEnabled) || !m_dimView) return;
    for (const auto& above : std::initializer_list<std::shared_ptr<View>>{
             m_dimView, m_pageIndicatorLabel, m_toolBar, m_volumeNextButton, m_volumePreviousButton})
        if (above) view()->bringSubviewToFront(above.get());
}

void ComicReaderViewController::reloadClicked() {
    dismissSharePopOver();
    auto volume = comicVolume();
    // 2., 3. The page, taken now, with the chapter it belongs to.
    const int64_t image = pageRecord();
    // The failed mark is cleared now and set again only through fail. fail does nothing once
    // m_generation has moved on, as it does when a new chapter is set up.
    m_failedPageSet.erase(image);
    const uint64_t generation = m_generation;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto fail = [weak, generation, image] {
        auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
        if (self && self->m_generation == generation) self->m_failedPageSet.insert(image);
    };
    // With no chapter or an index out of range, the page is marked failed at once.
    if (!volume || image < 0 || image >= volume->countOfPages()) return fail();
    auto url = volume->pagePicUrl(image);
    auto name = ComicFileManager::getImageNameByChapter(chapterName(), volume->pageId(image));
    auto path = ComicFileManager::getMangaImageSavePathByWebsite(comicWebsite(), comicName(), name);
    // An empty URL or no save path also marks the page failed without a request.
    if (!url || url->empty() || !path) return fail();
    // 5. Its own request, with the fixed browser identity.
    // The host that wants a browser's headers gets them here too: without them no reload there could succeed.
    auto request = PageRequest::pageRequest(*url, volume->pagePicRef(image).value_or(""), kReloadUserAgent,
                                            comicWebsite());
    // Shared by every progress callback. exchange returns the previous value, so when two chunks
    // give the same tenths only the first reaches the main thread.
    auto lastTenths = std::make_shared<std::atomic<int>>(-1);
    request.onProgress = [weak, generation, image, lastTenths](int64_t received, int64_t expected) {
        const int tenths = ReaderPageRules::progressTenths(received, expected);
        if (lastTenths->exchange(tenths) == tenths) return;
        platform::dispatchMain([weak, generation, image, tenths] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // Progress goes to whichever of the page container and the strip exist, and only while
            // the chapter's generation is unchanged.
            if (self && self->m_generation == generation && self->m_pageViewController)
                self->m_pageViewController->pageProgress(image, tenths);
            if (self && self->m_generation == generation && self->m_strip)
                self->m_strip->pageProgress(image, tenths);
        });
    };
    // 6.
    if (m_pageViewController) m_pageViewController->reloadImageIndex(image);
    if (m_strip) m_strip->pageProgress(image, 0);
    // 7., 9., 10. Started at once, beside the chapter's batch; the file is written whole or not at all.
    const double scale = Screen::main().scale();
    platform::dispatchGlobal([weak, generation, image, request, path = *path, scale, fail] {
        auto result = PageRequest::perform(*platform::HttpClient::shared(), request, scale);
        bool written = false;
        // Only a Body outcome is written. Every other outcome leaves written false and ends in
        // fail.
        if (result.outcome == PageRequest::Outcome::Body) {
            auto outcome = PageFileWriter::writePage(std::move(result), path);
            written = static_cast<bool>(outcome);
            if (!written)
                platform::log("cannot write the reloaded page %s: %s", path.c_str(), outcome.error.c_str());
        }
        platform::dispatchMain([weak, generation, image, written, fail] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // The answer is dropped when the reader is gone or another chapter has been set up
            // since.
            if (!self || self->m_generation != generation) return;
            if (!written) return fail();
            if (self->m_pageViewController) self->m_pageViewController->pageImageArrived(image);
            if (self->m_strip) self->m_strip->pageImageArrived(image);
            // The thumbnail is refreshed after the page container and the strip have been told.
            self->displayThumbnailOfBigImage(image);
        });
    });
}

void ComicReaderViewController::moreSetting() {
    dismissSharePopOver();
    const bool pad = Device::current().isPad();
    // A missing storyboard or settings scene ends here with nothing shown.
    auto board = Storyboard::named(pad ? "Main_iPad" : "Main_iPhone");
    auto settings = board ? board->instantiateViewController(kSettingsScene) : nullptr;
    if (!settings) return;
    // Only settings screens that implement SettingsDelegateHolder get the reader as their
    // delegate.
    if (auto holder = std::dynamic_pointer_cast<SettingsDelegateHolder>(settings))
        holder->setSettingsDelegate(sharedAs<SettingsDelegate>());
    auto navigation = std::make_shared<NavigationController>(settings);
    navigation->setModalPresentationStyle(pad ? ModalPresentationStyle::FormSheet
                                              : ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
    // The reader goes full screen right after the settings are presented.
    enterFullScreen();
}

void ComicReaderViewController::showTimeInfo(bool on) {
    if (m_statusLabel) m_statusLabel->setHidden(!on);
}

// The reader's own background is set first, then every page the container holds.
void ComicReaderViewController::blackGround(bool on) {
    setBgColor(on);
    changePagesBgColor(on);
}

void ComicReaderViewController::changePagesBgColor(bool black) {
    if (!m_pageViewController) return;
    // Only the page container's current view controllers are recoloured; the strip is not touched.
    for (const auto& c : m_pageViewController->viewControllers())
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c)) page->changeBgColor(black);
}

void ComicReaderViewController::doubleTapZoom(bool on) {
    if (m_pageViewController) m_pageViewController->setDoubleTapZoomIsOn(on);
}

// A true argument hides the arrows and moves them to their away frames; false shows them in their
// on-screen frames.
void ComicReaderViewController::showOrHideChButton(bool on) {
    // Shown where they belong: an arrow slid away earlier is still past the edge.
    const auto f = chromeFrames();
    if (m_volumeNextButton) {
        m_volumeNextButton->setHidden(on);
        m_volumeNextButton->setFrame(on ? f.nextArrowAway : f.nextArrow);
    }
    if (m_volumePreviousButton) {
        m_volumePreviousButton->setHidden(on);
        m_volumePreviousButton->setFrame(on ? f.previousArrowAway : f.previousArrow);
    }
}
