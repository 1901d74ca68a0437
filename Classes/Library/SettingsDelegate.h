#pragma once

// What the settings screen tells the reader that opened it, at once, for the switches that change what
// an open reader shows. Each call carries the switch's own state (on = true), also for the switches
// whose preference is stored inverted.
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
