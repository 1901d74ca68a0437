#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Library/LibrarySheetController.h"

namespace platform::ui {
class AlertController;
class Button;
class CheckBox;
class GestureRecognizer;
class Label;
} // namespace platform::ui

// Backs the library up to the cloud store and restores it, by hand; switches the automatic upload; a
// long press on the restore button restores the biggest cloud file of each kind. Made in code.
class BackupAndRestoreViewController final : public LibrarySheetController {
public:
    static constexpr const char* kSceneIdentifier = "BackupAndRestoreViewController";
    static constexpr int kRestoreAlertTag = 0;
    static constexpr int kBackupAlertTag = 1;
    static constexpr const char* kUseIcloudKey = "useIcloud";
    static constexpr double kMessageDuration = 2.0;

    BackupAndRestoreViewController();
    ~BackupAndRestoreViewController() override;
    static void registerScenes();

    const std::shared_ptr<platform::ui::Button>& backupButton() const { return m_backupButton; }
    const std::shared_ptr<platform::ui::Button>& restoreButton() const { return m_restoreButton; }
    const std::shared_ptr<platform::ui::CheckBox>& checkbox() const { return m_checkbox; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& longPressGesture4Restore() const {
        return m_longPress;
    }
    const std::shared_ptr<platform::ui::AlertController>& lastAlert() const { return m_alert; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    void backupClicked();
    void restoreClicked();
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    void backupFileToIcloud();
    void restoreFromiCloud();
    void restoreBigestFileFromiCloudAlter(platform::ui::GestureRecognizer& sender);
    void restoreBigestFileFromiCloud();
    // The strictly biggest file (the first listed among equals); nothing when every file is empty.
    static std::optional<std::filesystem::path>
    findTheBiggestFileFromArray(const std::vector<std::filesystem::path>& files);
    void checkboxValueChanged();
    void closeClicked();

private:
    std::shared_ptr<platform::ui::Button> m_backupButton, m_restoreButton;
    std::shared_ptr<platform::ui::Label> m_backupNote, m_restoreNote, m_autoLabel;
    std::shared_ptr<platform::ui::CheckBox> m_checkbox;
    std::shared_ptr<platform::ui::GestureRecognizer> m_longPress;
    std::shared_ptr<platform::ui::AlertController> m_alert;
    double m_contentTop = 0;
};
