#pragma once

namespace platform::ui {

// How the status bar draws its clock and battery: dark for a light screen behind them, white (light
// content) for a dark or coloured one.
enum class StatusBarContent { Default, LightContent };

} // namespace platform::ui
