// The reader's chrome laid out for the view's size now, at every size change (ReaderChromeLayout).
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderChromeLayout.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform::ui;

// Builds the layout input from the view's current state and leaves all geometry to
// ReaderChromeLayout::frames.
ReaderChromeLayout::Frames ComicReaderViewController::chromeFrames() {
    ReaderChromeLayout::Input in;
    in.view = view()->bounds().size;
    in.isPad = Device::current().isPad();
    in.safeArea = m_shouldAddSafeArea;
    // Bars count as shown only when the navigation bar is visible and the toolbar exists and is
    // not hidden.
    in.barsShown = !navigationBarIsInvisible() && m_toolBar && !m_toolBar->isHidden();
    in.barsBottom = barsBottom();
    // The status strip is passed only when the label is visible and starts in the top half. For
    // example, with a view height of 800, a label at y 20–40 gives 40, while one at y 760 is
    // ignored.
    if (m_statusLabel && !m_statusLabel->isHidden() && m_statusLabel->frame().minY() < in.view.height / 2)
        in.statusStripBottom = m_statusLabel->frame().maxY();
    return ReaderChromeLayout::frames(in);
}

void ComicReaderViewController::layoutChrome() {
    // Does nothing before the view is loaded or the toolbar has been made.
    if (!isViewLoaded() || !m_toolBar) return;
    // Records the size first, so viewDidLayoutSubviews skips relayout until the size changes
    // again.
    m_chromeLaidOutFor = view()->bounds().size;
    // Placed before chromeFrames, which reads the status label's frame.
    placeStatusStrip();
    const auto f = chromeFrames();
    m_toolBar->setFrame(f.toolbar);
    // When the strip sits directly in the toolbar, the toolbar frame set above already places its
    // holder.
    if (auto holder = m_thumbStripView ? m_thumbStripView->superview() : nullptr;
        holder && holder != m_toolBar.get())
        holder->setFrame(f.thumbContainer);
    if (m_thumbStripView) m_thumbStripView->setFrame(f.thumbStrip);
    m_bookPageShare->setFrame(f.share);
    m_bookPageMark->setFrame(f.bookmark);
    m_bookPageSettings->setFrame(f.settings);
    // The progress bar goes once the chapter's pages are all in.
    if (m_dlProgressView) m_dlProgressView->setFrame(f.progress);
    m_pageIndicatorLabel->setFrame(f.pageLabel);
    // A hidden arrow gets its off-screen frame, so a size change does not bring it back into view.
    if (m_volumeNextButton)
        m_volumeNextButton->setFrame(m_volumeNextButton->isHidden() ? f.nextArrowAway : f.nextArrow);
    if (m_volumePreviousButton)
        m_volumePreviousButton->setFrame(m_volumePreviousButton->isHidden() ? f.previousArrowAway
                                                                            : f.previousArrow);
    if (m_dimView) m_dimView->setFrame(f.nightLayer);
    if (m_backBtn) m_backBtn->setFrame(f.backButton);
    m_bookPageMarkRed->setFrame(m_bookPageMarkRed->isHidden() ? f.bookmarkFlagAway : f.bookmarkFlag);
    if (m_spinner) m_spinner->setCenter(view()->bounds().center());
    layoutPageListFailure();
}

void ComicReaderViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Only a change of size moves the chrome: bars sliding in and out place their own views.
    if (isViewLoaded() && view()->bounds().size != m_chromeLaidOutFor) layoutChrome();
}
