/*
 * Builds colours that each hold three values (light, dark, and dark for elevated content) and
 * picks one when read. The fixed-component constructors clamp every component and store the same
 * value in all three slots, so those colours ignore the appearance. Named colours come from a
 * lookup table; where the table gives no elevated value, the plain dark value is used. Reading a
 * colour combines the device's appearance with a per-thread counter that ElevatedLevel objects
 * raise and lower. A colour read while any ElevatedLevel lives on the current thread takes its
 * elevated dark value.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Device.h"

namespace platform::ui {

namespace {

// Turns NaN into 0, because std::clamp passes NaN through unchanged. Otherwise the value is pinned
// to the range: -0.2 gives 0, and 1.3 gives 1.
double clamp01(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

// Only r, g and b are scaled from 0...255; alpha is already 0...1. For example, c255(255, 51, 0,
// 0.6) gives {1, 0.2, 0, 0.6}.
Rgba c255(double r, double g, double b, double a = 1) {
    return {r / 255, g / 255, b / 255, a};
}

// A table entry; Color::system replaces a missing elevated value with the dark one.
struct Pair {
    Pair(Rgba l, Rgba d, std::optional<Rgba> e = std::nullopt) : light(l), dark(d), darkElevated(e) {}
    Rgba light, dark;
    std::optional<Rgba> darkElevated; // none: as dark
};

// Counts the ElevatedLevel objects now alive on this thread, so each thread resolves independently
// and nested guards keep the level active until the outermost one ends.
thread_local int tElevatedDepth = 0;

// Entries built with `same` have equal light and dark values, so isAdaptive() reports false for
// them. A value outside the enumerators falls through the switch to clear.
Pair valuesOf(SystemColor name) {
    auto same = [](Rgba v) { return Pair{v, v, std::nullopt}; };
    switch (name) {
    case SystemColor::Clear:
        return same({0, 0, 0, 0});
    case SystemColor::Black:
        return same({0, 0, 0, 1});
    case SystemColor::White:
        return same({1, 1, 1, 1});
    case SystemColor::Gray:
        return same({0.5, 0.5, 0.5, 1});
    case SystemColor::LightGray:
        return same({2.0 / 3, 2.0 / 3, 2.0 / 3, 1});
    case SystemColor::DarkGray:
        return same({1.0 / 3, 1.0 / 3, 1.0 / 3, 1});
    case SystemColor::Red:
        return same({1, 0, 0, 1});
    case SystemColor::Green:
        return same({0, 1, 0, 1});
    case SystemColor::Blue:
        return same({0, 0, 1, 1});
    case SystemColor::Orange:
        return same({1, 0.5, 0, 1});
    case SystemColor::Yellow:
        return same({1, 1, 0, 1});
    case SystemColor::SystemRed:
        return {c255(255, 59, 48), c255(255, 69, 58)};
    case SystemColor::SystemGreen:
        return {c255(52, 199, 89), c255(48, 209, 88)};
    case SystemColor::SystemBlue:
        return {c255(0, 122, 255), c255(10, 132, 255)};
    case SystemColor::SystemOrange:
        return {c255(255, 149, 0), c255(255, 159, 10)};
    case SystemColor::SystemGray:
        return same(c255(142, 142, 147));
    case SystemColor::SystemBackground:
        return {c255(255, 255, 255), c255(0, 0, 0), c255(28, 28, 30)};
    case SystemColor::SecondarySystemBackground:
        return {c255(242, 242, 247), c255(28, 28, 30), c255(44, 44, 46)};
    case SystemColor::TertiarySystemBackground:
        return {c255(255, 255, 255), c255(44, 44, 46), c255(58, 58, 60)};
    case SystemColor::SystemGroupedBackground:
        return {c255(242, 242, 247), c255(0, 0, 0), c255(28, 28, 30)};
    case SystemColor::SecondarySystemGroupedBackground:
        return {c255(255, 255, 255), c255(28, 28, 30), c255(44, 44, 46)};
    case SystemColor::Label:
        return {c255(0, 0, 0), c255(255, 255, 255)};
    case SystemColor::SecondaryLabel:
        return {c255(60, 60, 67, 0.6), c255(235, 235, 245, 0.6)};
    case SystemColor::TertiaryLabel:
        return {c255(60, 60, 67, 0.3), c255(235, 235, 245, 0.3)};
    case SystemColor::PlaceholderText:
        return {c255(60, 60, 67, 0.3), c255(235, 235, 245, 0.3)};
    case SystemColor::Separator:
        return {c255(60, 60, 67, 0.29), c255(84, 84, 88, 0.6)};
    case SystemColor::Link:
        return {c255(0, 122, 255), c255(9, 132, 255)};
    }
    return same({0, 0, 0, 0});
}

} // namespace

// All three slots get the same clamped value and no system name, so resolved() returns that value
// in every appearance.
Color Color::rgb(double r, double g, double b, double a) {
    Color c;
    c.m_light = c.m_dark = c.m_darkElevated = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
    return c;
}

// Alpha is passed on unscaled. For example, rgb255(255, 51, 0, 0.5) becomes rgb(1, 0.2, 0, 0.5).
Color Color::rgb255(double r, double g, double b, double a) {
    return rgb(r / 255, g / 255, b / 255, a);
}

Color Color::white(double level, double alpha) {
    return rgb(level, level, level, alpha);
}

// The name is kept so systemName() can report it. For example, SystemBackground has its own
// elevated value, while Label's elevated value becomes a copy of its dark one.
Color Color::system(SystemColor name) {
    Color c;
    Pair p = valuesOf(name);
    c.m_light = p.light;
    c.m_dark = p.dark;
    c.m_darkElevated = p.darkElevated.value_or(p.dark);
    c.m_name = name;
    return c;
}

// Takes the light slot from `light` and both dark slots from `dark`, so a dark colour's elevated
// value survives. The result carries no system name.
Color Color::adaptive(const Color& light, const Color& dark) {
    Color c;
    c.m_light = light.m_light;
    c.m_dark = dark.m_dark;
    c.m_darkElevated = dark.m_darkElevated;
    return c;
}

// Sets one alpha in all three slots. The name is dropped because the values no longer match the
// named colour's table entry.
Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.m_light.a = c.m_dark.a = c.m_darkElevated.a = clamp01(alpha);
    c.m_name.reset();
    return c;
}

Rgba Color::resolved() const {
    return resolved(Device::current().isDarkMode(), ElevatedLevel::isActive());
}

// The caller chooses the appearance, but the elevated level still comes from this thread. Each
// component is clamped, scaled and rounded: 0.5 gives lround(127.5) = 128, written "80". The
// result is nine characters plus the terminator, so it fits in the 16-byte buffer.
std::string Color::hex(bool dark) const {
    Rgba v = resolved(dark, ElevatedLevel::isActive());
    auto byte = [](double x) { return static_cast<unsigned>(std::lround(clamp01(x) * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(v.r), byte(v.g), byte(v.b), byte(v.a));
    return buf;
}

std::string Color::hex() const {
    return hex(Device::current().isDarkMode());
}

// Must be paired with the destructor on the same thread; copying is deleted so the count stays
// balanced.
ElevatedLevel::ElevatedLevel() {
    ++tElevatedDepth;
}

ElevatedLevel::~ElevatedLevel() {
    --tElevatedDepth;
}

bool ElevatedLevel::isActive() {
    return tElevatedDepth > 0;
}

// Each enumerator's name with its first letter in lower case, as written to serialised output.
const char* systemColorName(SystemColor name) {
    switch (name) {
    case SystemColor::Clear:
        return "clear";
    case SystemColor::Black:
        return "black";
    case SystemColor::White:
        return "white";
    case SystemColor::Gray:
        return "gray";
    case SystemColor::LightGray:
        return "lightGray";
    case SystemColor::DarkGray:
        return "darkGray";
    case SystemColor::Red:
        return "red";
    case SystemColor::Green:
        return "green";
    case SystemColor::Blue:
        return "blue";
    case SystemColor::Orange:
        return "orange";
    case SystemColor::Yellow:
        return "yellow";
    case SystemColor::SystemRed:
        return "systemRed";
    case SystemColor::SystemGreen:
        return "systemGreen";
    case SystemColor::SystemBlue:
        return "systemBlue";
    case SystemColor::SystemOrange:
        return "systemOrange";
    case SystemColor::SystemGray:
        return "systemGray";
    case SystemColor::SystemBackground:
        return "systemBackground";
    case SystemColor::SecondarySystemBackground:
        return "secondarySystemBackground";
    case SystemColor::TertiarySystemBackground:
        return "tertiarySystemBackground";
    case SystemColor::SystemGroupedBackground:
        return "systemGroupedBackground";
    case SystemColor::SecondarySystemGroupedBackground:
        return "secondarySystemGroupedBackground";
    case SystemColor::Label:
        return "label";
    case SystemColor::SecondaryLabel:
        return "secondaryLabel";
    case SystemColor::TertiaryLabel:
        return "tertiaryLabel";
    case SystemColor::PlaceholderText:
        return "placeholderText";
    case SystemColor::Separator:
        return "separator";
    case SystemColor::Link:
        return "link";
    }
    return "";
}

} // namespace platform::ui
