#pragma once

namespace platform::ui {

// Posted on the main thread once the application delegate has finished launching and the window shows.
inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";

// Posted on the main thread when the application comes back from the background.
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";

} // namespace platform::ui
