#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::display {

// What a command did: `valid` is false for a malformed command (with the reason in `error`); `handled`
// says whether something on the screen took the input.
struct DisplayInputResult {
    bool valid = false;
    bool handled = false;
    std::string error;
};

// A person's input from the display, as JSON, applied to the key window through the Application, so it is
// hit-tested against the same tree the page draws. Points are in window coordinates. Main thread only.
//
//   {"type":"tap", "x", "y", "taps"?}          taps: 1 or 2
//   {"type":"longPress", "x", "y"}
//   {"type":"longPressMove", "x", "y", "dx", "dy"}
//                                              still holding after a long press at x, y: moved, then lifted
//   {"type":"swipe", "x", "y", "direction", "dx"?, "dy"?}
//                                              direction: left/right/up/down; with dx/dy a swipe nothing
//                                              takes becomes a drag
//   {"type":"pan", "x", "y", "dx", "dy"}       a drag; scroll views move their content with it
//   {"type":"scroll", "x", "y", "dx", "dy"}    a wheel: scrolls the scroll view under the point by dx/dy
//   {"type":"pinch", "x", "y", "scale"}       a pinch (ctrl + wheel, two fingers): zooms the view under the
//   point
//   {"type":"back", "y"?}                      the swipe in from the left edge: pops the navigation stack
//   {"type":"text", "view", "text"}            the whole text of a field after typing
//   {"type":"return", "view"}
//   {"type":"tapView", "view"}
//   {"type":"searchCancel", "view"}            the cancel button of a search bar
//   {"type":"alertButton", "index"}
//   {"type":"rotate", "orientation"}           portrait, portraitUpsideDown, landscapeLeft, landscapeRight
//   {"type":"colorScheme", "scheme"}           light or dark: the desktop's appearance as the browser
//                                              reports it; the last report wins
class DisplayInput final {
public:
    DisplayInput() = delete;
    static DisplayInputResult apply(const nlohmann::json& command);

    // Commands are flat objects; deeper nesting is refused before a tree is built, since copying or
    // freeing a deep one recurses once per level.
    static constexpr int kMaxNesting = 8;
    // The command in a request's body, or nothing when it is no JSON or nested deeper than kMaxNesting.
    static std::optional<nlohmann::json> parse(std::string_view body);
};

} // namespace platform::display
