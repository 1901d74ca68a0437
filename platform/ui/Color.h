#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::ui {

// The platform's named colours; the system ones carry a light and a dark value.
enum class SystemColor {
    Clear,
    Black,
    White,
    Gray,
    LightGray,
    DarkGray,
    Red,
    Green,
    Blue,
    Orange,
    Yellow,
    SystemRed,
    SystemGreen,
    SystemBlue,
    SystemOrange,
    SystemGray,
    SystemBackground,
    SecondarySystemBackground,
    TertiarySystemBackground,
    SystemGroupedBackground,
    SecondarySystemGroupedBackground,
    Label,
    SecondaryLabel,
    TertiaryLabel,
    PlaceholderText,
    Separator,
    Link,
};

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour with components 0...1. An adaptive colour has a second value for the dark appearance and is
// resolved when it is read (drawn or serialised), so a change of appearance needs no re-assignment. The
// system's background colours have a third, lighter dark value for content presented over a screen (a
// tablet's form sheet, a popover), so that it stands apart from the dimmed screen under it; it is taken
// while such content draws (see ElevatedLevel).
class Color final {
public:
    Color() = default; // clear

    static Color rgb(double r, double g, double b, double a = 1);
    // Components 0...255, as the screens' specifications give them.
    static Color rgb255(double r, double g, double b, double a = 1);
    static Color white(double level, double alpha = 1);
    static Color system(SystemColor name);
    static Color adaptive(const Color& light, const Color& dark);

    static Color clear() { return system(SystemColor::Clear); }
    static Color black() { return system(SystemColor::Black); }
    static Color gray() { return system(SystemColor::Gray); }
    static Color lightGray() { return system(SystemColor::LightGray); }
    static Color darkGray() { return system(SystemColor::DarkGray); }
    static Color red() { return system(SystemColor::Red); }
    static Color orange() { return system(SystemColor::Orange); }

    Color withAlpha(double alpha) const;

    Rgba light() const { return m_light; }
    Rgba dark() const { return m_dark; }
    Rgba darkElevated() const { return m_darkElevated; }
    Rgba resolved(bool dark, bool elevated = false) const {
        return dark ? (elevated ? m_darkElevated : m_dark) : m_light;
    }
    // Resolved for the device's current appearance, at the level of the content drawing now.
    Rgba resolved() const;
    bool isAdaptive() const { return !(m_light == m_dark); }
    std::optional<SystemColor> systemName() const { return m_name; }

    // "#rrggbbaa" of the resolved value.
    std::string hex(bool dark) const;
    std::string hex() const;

    friend bool operator==(const Color& a, const Color& b) {
        return a.m_light == b.m_light && a.m_dark == b.m_dark && a.m_darkElevated == b.m_darkElevated;
    }

private:
    Rgba m_light;
    Rgba m_dark;
    Rgba m_darkElevated;
    std::optional<SystemColor> m_name;
};

// While one lives on this thread, colours resolve at the elevated level: a presented sheet's or popover's
// views draw inside one. Nested ones count.
class ElevatedLevel final {
public:
    ElevatedLevel();
    ~ElevatedLevel();
    ElevatedLevel(const ElevatedLevel&) = delete;
    ElevatedLevel& operator=(const ElevatedLevel&) = delete;
    static bool isActive();
};

const char* systemColorName(SystemColor name);

// A colour serialises as its resolved "#rrggbbaa" (what a front end draws).
inline void to_json(nlohmann::json& j, const Color& c) {
    j = c.hex();
}

} // namespace platform::ui
