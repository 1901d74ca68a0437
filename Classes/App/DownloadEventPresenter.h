#pragma once

#include "Classes/App/DownloadEvents.h"

// Shows the download engine's events where no screen of downloads does: the disk-full alert (title
// "diskFullTitleMsg", message "diskFullMsg", one "OK" button) and the all-done toast
// ("offlineDownloadDoneMsg", 1.5 s at the centre of the key window's root screen, bold 30 on a tablet,
// 25 on a phone). Main thread.
class DownloadEventPresenter final : public DownloadEventListener {
public:
    void downloadEventReported(DownloadEvent event) override;

    static constexpr const char* kDiskFullTitleKey = "diskFullTitleMsg";
    static constexpr const char* kDiskFullMessageKey = "diskFullMsg";
    static constexpr const char* kDiskFullButtonTitle = "OK";
    static constexpr const char* kDownloadDoneKey = "offlineDownloadDoneMsg";
    static constexpr double kDoneToastDuration = 1.5;
    static constexpr double kDoneToastFontSizePad = 30;
    static constexpr double kDoneToastFontSizePhone = 25;

private:
    static void showDiskFullAlert();
    static void showAllDoneToast();
};
