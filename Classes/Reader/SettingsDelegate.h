#pragma once

#include <memory>

// What the settings screen tells the screen that opened it (the reader) while it is open: each switch's own
// state as it changes.
class SettingsDelegate {
public:
    virtual ~SettingsDelegate() = default;
    virtual void showTimeInfo(bool /*on*/) {}
    virtual void blackGround(bool /*on*/) {}
    virtual void doubleTapZoom(bool /*on*/) {}
    virtual void showOrHideChButton(bool /*on*/) {}
};

// A screen that can have a settings delegate (the settings scene implements it).
class SettingsDelegateHolder {
public:
    virtual ~SettingsDelegateHolder() = default;
    virtual void setSettingsDelegate(std::weak_ptr<SettingsDelegate> delegate) = 0;
};
