/*
 * Turns a parsed JSON command from the display page into one call on the shared Application and
 * reports whether the command was well formed and whether the screen took it. `parse` only limits
 * nesting and builds the tree; `apply` then dispatches on the "type" string and reads each field
 * through small helpers that return nothing for a missing or wrongly typed value. Any such gap
 * makes the command invalid with a reason, before anything reaches the Application. `parse` must
 * run first, since `apply` trusts that the tree is already bounded.
 */
#include "platform/display/DisplayInput.h"

#include <cmath>
#include <optional>

#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform::display {

using namespace platform::ui;

namespace {

// A number the page sent: finite, else absent (NaN or a string must not reach the hit test).
std::optional<double> number(const nlohmann::json& c, const char* key) {
    // A missing key and a value of the wrong type are refused alike; integer, unsigned and
    // floating values all count as numbers.
    auto it = c.find(key);
    if (it == c.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Both coordinates must be present: {"x":3} alone gives nothing. The key names can be swapped, so
// the same helper reads "dx"/"dy" offsets.
std::optional<Point> point(const nlohmann::json& c, const char* x = "x", const char* y = "y") {
    auto px = number(c, x), py = number(c, y);
    if (!px || !py) return std::nullopt;
    return Point{*px, *py};
}

std::optional<uint64_t> viewId(const nlohmann::json& c) {
    auto it = c.find("view");
    // Only a non-negative integer passes: -1 and 5.0 are refused, as is "5".
    if (it == c.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

std::optional<SwipeDirection> direction(const nlohmann::json& c) {
    auto it = c.find("direction");
    if (it == c.end() || !it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s == "left") return SwipeDirection::Left;
    if (s == "right") return SwipeDirection::Right;
    if (s == "up") return SwipeDirection::Up;
    if (s == "down") return SwipeDirection::Down;
    return std::nullopt;
}

std::optional<Orientation> orientation(const nlohmann::json& c) {
    auto it = c.find("orientation");
    if (it == c.end()) return std::nullopt;
    // A numeric orientation must be 1 through 4 and is cast straight to the enum, so 0 or 5 is
    // refused rather than cast.
    if (it->is_number_integer()) {
        int n = it->get<int>();
        if (n >= 1 && n <= 4) return static_cast<Orientation>(n);
        return std::nullopt;
    }
    if (!it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s == "portrait") return Orientation::Portrait;
    if (s == "portraitUpsideDown") return Orientation::PortraitUpsideDown;
    if (s == "landscapeLeft") return Orientation::LandscapeLeft;
    if (s == "landscapeRight") return Orientation::LandscapeRight;
    return std::nullopt;
}

// The browser's colour-scheme preference: whether the desktop is dark.
std::optional<bool> darkScheme(const nlohmann::json& c) {
    auto it = c.find("scheme");
    if (it == c.end() || !it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s == "dark") return true;
    if (s == "light") return false;
    return std::nullopt;
}

DisplayInputResult invalid(std::string why) {
    // A malformed command never counts as handled.
    return {false, false, std::move(why)};
}

DisplayInputResult done(bool handled) {
    return {true, handled, {}};
}

} // namespace

std::optional<nlohmann::json> DisplayInput::parse(std::string_view body) {
    // The depth check runs on the raw text, so a deeply nested body is refused before any tree
    // exists.
    if (!platform::jsonNestingWithin(body, kMaxNesting)) return std::nullopt;
    // With exceptions off, a parse error gives a discarded value instead of throwing.
    auto command = nlohmann::json::parse(body, nullptr, false);
    if (command.is_discarded()) return std::nullopt;
    return command;
}

DisplayInputResult DisplayInput::apply(const nlohmann::json& c) {
    // `contains` is checked before `c["type"]`, because `operator[]` on a const json must not be
    // given a missing key.
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) return invalid("no command type");
    const std::string& type = c["type"].get_ref<const std::string&>();
    auto& app = Application::shared();

    if (type == "tap") {
        auto p = point(c);
        if (!p) return invalid("tap needs x and y");
        int taps = 1;
        if (c.contains("taps")) {
            // A present but non-integer value such as 1.0 is refused; without the key, taps stays
            // 1.
            if (!c["taps"].is_number_integer()) return invalid("taps must be 1 or 2");
            taps = c["taps"].get<int>();
            if (taps != 1 && taps != 2) return invalid("taps must be 1 or 2");
        }
        return done(app.handleTap(*p, taps));
    }
    if (type == "longPress") {
        auto p = point(c);
        if (!p) return invalid("longPress needs x and y");
        return done(app.handleLongPress(*p));
    }
    if (type == "longPressMove") {
        auto p = point(c);
        auto t = point(c, "dx", "dy");
        if (!p || !t) return invalid("longPressMove needs x, y, dx and dy");
        return done(app.handleLongPressMove(*p, *t));
    }
    if (type == "swipe") {
        auto p = point(c);
        auto d = direction(c);
        if (!p || !d) return invalid("swipe needs x, y and a direction");
        // A swipe nothing takes falls back to a pan only when dx and dy came with it; otherwise
        // the answer is valid but not handled.
        if (app.handleSwipe(*p, *d)) return done(true);
        if (auto t = point(c, "dx", "dy")) return done(app.handlePan(*p, *t));
        return done(false);
    }
    if (type == "pan" || type == "scroll") {
        auto p = point(c);
        auto t = point(c, "dx", "dy");
        if (!p || !t) return invalid(type + " needs x, y, dx and dy");
        return done(type == "pan" ? app.handlePan(*p, *t) : app.handleScroll(*p, *t));
    }
    if (type == "pinch") {
        auto p = point(c);
        auto factor = number(c, "scale");
        if (!p || !factor) return invalid("pinch needs x, y and a scale");
        return done(app.handlePinch(*p, *factor));
    }
    if (type == "back") {
        // A "y" that is present but not a finite number counts as 0. With no "y" at all, the
        // middle of the key window's height is used, or 0 when there is no key window.
        double y = number(c, "y").value_or(0);
        if (!c.contains("y")) {
            if (auto w = app.keyWindow()) y = w->bounds().height() / 2;
        }
        return done(app.handleBackGesture(y));
    }
    if (type == "text") {
        auto id = viewId(c);
        if (!id || !c.contains("text") || !c["text"].is_string()) return invalid("text needs view and text");
        return done(app.handleText(*id, c["text"].get<std::string>()));
    }
    if (type == "return" || type == "tapView") {
        auto id = viewId(c);
        if (!id) return invalid(type + " needs a view id");
        return done(type == "return" ? app.handleReturn(*id) : app.tapView(*id));
    }
    if (type == "searchCancel") {
        auto id = viewId(c);
        if (!id) return invalid("searchCancel needs a view id");
        return done(app.pressSearchCancel(*id));
    }
    if (type == "alertButton") {
        if (!c.contains("index") || !c["index"].is_number_integer())
            return invalid("alertButton needs an index");
        return done(app.pressAlertButton(c["index"].get<int>()));
    }
    if (type == "rotate") {
        auto o = orientation(c);
        if (!o) return invalid("rotate needs an orientation");
        return done(app.rotate(*o));
    }
    if (type == "colorScheme") {
        auto dark = darkScheme(c);
        if (!dark) return invalid("colorScheme needs a scheme: light or dark");
        return done(app.setDarkMode(*dark));
    }
    // The reason names the unrecognised type, for example "unknown command type: drag".
    return invalid("unknown command type: " + type);
}

} // namespace platform::display
