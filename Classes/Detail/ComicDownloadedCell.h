#pragma once

#include <memory>

#include "Classes/App/ButtonInCell.h"
#include "Classes/Detail/DownalodCellDelegate.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableViewCell.h"

// One queued or stored chapter on the downloads screen: name, state, percentage, a progress bar and the
// restore button (pause, resume or retry the chapter). The storyboard's prototype "downloadedVolumeCell".
class ComicDownloadedCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "downloadedVolumeCell";

    ComicDownloadedCell();

    platform::ui::Label& volumeName() { return *m_volumeName; }
    platform::ui::Label& statusLabel() { return *m_statusLabel; }
    platform::ui::Label& progressText() { return *m_progressText; }
    platform::ui::ProgressView& downloadProgressBar() { return *m_downloadProgressBar; }
    ButtonInCell& restoreBtn() { return *m_restoreBtn; }
    std::shared_ptr<DownalodCellDelegate> downloadCelldelegate() const { return m_delegate.lock(); }
    void setDownloadCelldelegate(std::weak_ptr<DownalodCellDelegate> d) { m_delegate = std::move(d); }

    void restoreClicked();
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Label> m_volumeName, m_statusLabel, m_progressText;
    std::shared_ptr<platform::ui::ProgressView> m_downloadProgressBar;
    std::shared_ptr<ButtonInCell> m_restoreBtn;
    std::weak_ptr<DownalodCellDelegate> m_delegate;
};
