#pragma once

namespace platform::ui {

// Posted on the main thread once the application delegate has finished launching and the window shows.
inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";

} // namespace platform::ui
