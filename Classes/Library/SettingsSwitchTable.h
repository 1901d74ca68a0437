#pragma once

#include <array>
#include <cstddef>

// The settings screen's switches: each stores one preference, some inverted (the switch shows and
// stores the key's negation), and some tell an open reader or the system at once.
enum class SettingsEffect {
    None,
    BackgroundFetchInterval, // 7200 s when on, never when off
    BlackGround,
    ShowTimeInfo,
    DoubleTapZoom,
    ShowOrHideChButton, // only to a delegate that answers it
};

struct SettingsSwitchRow {
    const char* name;       // the switch's outlet name
    const char* labelKey;   // localisation key of its label
    const char* key;        // preference key
    bool inverted;          // the switch shows, and stores, the key's negation
    SettingsEffect effect;  // what happens besides the write
    const char* actionName; // the value-changed action
    int section;
    int row;
};

enum class SettingsSwitch : size_t {
    BackgroundUpdate,
    ICloud,
    AutoClearCaches,
    MuteUpdateNotification,
    ReadInMobileNet,
    DownloadInMobile,
    BackgroundColor,
    TimeInfo,
    DoubleTap,
    HideChButton,
    TapToTurnPage,
    SwitchLR, // the order of a split page's halves
    Count
};

inline constexpr size_t kSettingsSwitchCount = static_cast<size_t>(SettingsSwitch::Count);

inline constexpr std::array<SettingsSwitchRow, kSettingsSwitchCount> kSettingsSwitches{{
    {"backgroundUpdateSwitch", "backgroundUpdateLabelTitle", "UpdateComicBackground", false,
     SettingsEffect::BackgroundFetchInterval, "switchBackgroundUpdateValueChanged:", 0, 0},
    {"iCloudSwitch", "useIcloud", "useIcloud", true, SettingsEffect::None, "icloudSwitchValueChanged:", 0, 1},
    {"autoClearCachesSwitch", "autoClearTitle", "no_auto_clear_reading_cache", true, SettingsEffect::None,
     "switchAutoClearCacheValueChanged:", 0, 2},
    {"muteUpdateNotificationSwitch", "muteUpdates", "mute_local_notification", false, SettingsEffect::None,
     "muteUpdateSwitchValueChanged:", 0, 3},
    {"readInMobileNetSwitch", "allowReadInMobile", "readInMobileNet", false, SettingsEffect::None,
     "switchReadInMobileValueChanged:", 1, 0},
    {"downloadInMobileSwitch", "allowDownloadInMobile", "downloadInMobileNet", false, SettingsEffect::None,
     "switchDownloadInMobileValueChanged:", 1, 1},
    {"backgroundColorSwitch", "blackBGInReaderTitle", "blackBgInReader", false, SettingsEffect::BlackGround,
     "backgroundColorSettingChanged:", 2, 0},
    {"timeInfoSwitch", "shwoTimeInfoInReaderTitle", "timeInfoTopRight", true, SettingsEffect::ShowTimeInfo,
     "showTimeInfoSettingChanged:", 2, 1},
    {"doubleTapSwitch", "doubleTapToZoomTitle", "doubleTapToZoom", true, SettingsEffect::DoubleTapZoom,
     "doubleTapSettingChanged:", 2, 2},
    {"hideChButtonSwitch", "hideVolButton", "hide_ch_button", false, SettingsEffect::ShowOrHideChButton,
     "hideChbuttonSwitch:", 2, 3},
    {"tapToTurnPageSwitch", "tapToTurnPage", "cancelTapToTurnPage", true, SettingsEffect::None,
     "tapToTurnValueChanged:", 2, 4},
    {"switchLR", "switchLR", "no_exchange_after_cut", true, SettingsEffect::None,
     "switchOrderAfterCutValueChanged:", 2, 6},
}};
