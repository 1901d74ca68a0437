/*
 * Builds one row of the downloads table: chapter name, state and percentage labels, a thin
 * progress bar and a restore button, all added to the content view in the constructor.
 * layoutSubviews places them against the content bounds, and a tap on the button goes through
 * restoreClicked to the weak delegate along with the button's index path.
 */
#include "Classes/Detail/ComicDownloadedCell.h"

#include <algorithm>

#include "platform/ui/IconFont.h"

using namespace platform::ui;

namespace {
constexpr const char* kRestoreGlyph = "ion-ios-refresh-empty";
constexpr double kRestoreSize = 44;
} // namespace

ComicDownloadedCell::ComicDownloadedCell() : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    m_volumeName = std::make_shared<Label>();
    m_volumeName->setFont(Font::system(16));
    m_volumeName->setAccessibilityIdentifier("downloadChapterName");
    m_statusLabel = std::make_shared<Label>();
    m_statusLabel->setFont(Font::system(12));
    m_statusLabel->setAccessibilityIdentifier("downloadChapterState");
    m_progressText = std::make_shared<Label>();
    m_progressText->setFont(Font::system(12));
    m_progressText->setTextAlignment(TextAlignment::Right);
    m_progressText->setAccessibilityIdentifier("downloadChapterPercent");
    m_downloadProgressBar = std::make_shared<ProgressView>(ProgressView::Style::Bar);
    m_restoreBtn = std::make_shared<ButtonInCell>();
    m_restoreBtn->setAccessibilityIdentifier("downloadRestore");
    // When the icon font yields no glyph, the button keeps no image.
    if (auto glyph = IconFont::image(kRestoreGlyph, 26, Color::rgb255(57, 183, 227)))
        m_restoreBtn->setImage(*glyph);
    m_restoreBtn->addAction(ControlEvent::TouchUpInside,
                            "restoreClicked:", [this](Control&) { restoreClicked(); });
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
             m_volumeName, m_statusLabel, m_progressText, m_downloadProgressBar, m_restoreBtn})
        contentView().addSubview(v);
}

void ComicDownloadedCell::restoreClicked() {
    auto delegate = downloadCelldelegate();
    // Nothing is reported once the delegate is gone or the button carries no index path.
    if (!delegate || !m_restoreBtn->indexPath()) return;
    delegate->restoreBtnClicked(*m_restoreBtn, *m_restoreBtn->indexPath());
}

void ComicDownloadedCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = contentView().bounds();
    const double w = b.width();
    const double left = 20;
    // The button column is 44 wide plus 8 of margin. At width 320 this gives 268, so the button
    // spans 272 to 316 and the percentage spans 208 to 264.
    const double right = w - kRestoreSize - 8;
    m_restoreBtn->setFrame({right + 4, (b.height() - kRestoreSize) / 2, kRestoreSize, kRestoreSize});
    // The max keeps widths at zero, never negative, when the cell is narrower than its fixed
    // margins.
    m_volumeName->setFrame({left, 4, std::max(0.0, right - left - 60), 22});
    m_progressText->setFrame({right - 60, 4, 56, 22});
    m_statusLabel->setFrame({left, 26, std::max(0.0, right - left - 60), 14});
    m_downloadProgressBar->setFrame({left, 42, std::max(0.0, right - left - 4), 3});
}
