#pragma once

namespace platform::ui {

// How the status bar draws its clock and battery: Default follows the appearance (dark in light, white in
// dark), LightContent is white for a dark or coloured screen behind them, DarkContent dark for a screen
// that stays light in either appearance.
enum class StatusBarContent { Default, LightContent, DarkContent };

} // namespace platform::ui
