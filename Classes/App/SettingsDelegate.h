#pragma once

#include <memory>

// What the settings screen tells the screen that opened it (the reader), at once, for the switches that
// change what an open reader shows. Each call carries the switch's own state (on = true), also for the
// switches whose preference is stored inverted.
class SettingsDelegate {
public:
    virtual ~SettingsDelegate() = default;
    virtual void blackGround(bool on) = 0;
    virtual void showTimeInfo(bool on) = 0;
    virtual void doubleTapZoom(bool on) = 0;
    virtual void showOrHideChButton(bool on) = 0;
    // showOrHideChButton is sent only to a delegate that answers yes here.
    virtual bool respondsToShowOrHideChButton() const { return true; }
};

// A screen that can have a settings delegate (the settings scene is one): the reader hands itself over
// through it when it opens the settings.
class SettingsDelegateHolder {
public:
    virtual ~SettingsDelegateHolder() = default;
    virtual void setSettingsDelegate(std::weak_ptr<SettingsDelegate> delegate) = 0;
};
