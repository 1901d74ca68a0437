#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform::ui {

enum class Idiom { Phone, Pad };

// Values as the platform numbers them: screens test "status bar orientation 1 or 2" for portrait.
enum class Orientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

inline bool isLandscape(Orientation o) {
    return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight;
}
inline bool isPortrait(Orientation o) {
    return o == Orientation::Portrait || o == Orientation::PortraitUpsideDown;
}

// Supported-orientation masks: bit n stands for the orientation numbered n.
namespace OrientationMask {
constexpr unsigned Portrait = 1u << 1;
constexpr unsigned PortraitUpsideDown = 1u << 2;
constexpr unsigned LandscapeRight = 1u << 3;
constexpr unsigned LandscapeLeft = 1u << 4;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
constexpr unsigned All = AllButUpsideDown | PortraitUpsideDown;
} // namespace OrientationMask

inline unsigned maskOf(Orientation o) {
    return o == Orientation::Unknown ? 0u : 1u << static_cast<unsigned>(o);
}

// An appearance a window forces on everything in it; Unspecified follows the system's.
enum class UserInterfaceStyle { Unspecified, Light, Dark };

// The devices the layouts tell apart, by their screen in points (portrait width × height).
enum class DeviceClass {
    Phone35, // 320 × 480
    Phone40, // 320 × 568
    Phone47, // 375 × 667
    Phone55, // 414 × 736
    Phone58, // 375 × 812, bottom safe area
    Phone65, // 414 × 896, bottom safe area
    Pad97,   // 768 × 1024
    Pad105,  // 834 × 1112
    Pad11,   // 834 × 1194, bottom safe area
    Pad129,  // 1024 × 1366
};

// What sets one device apart: its idiom, its screen in points (portrait), pixels per point and its
// safe-area insets in portrait.
struct DeviceProfile {
    Idiom idiom = Idiom::Phone;
    Size portraitSize;
    double scale = 2;
    EdgeInsets portraitSafeArea;
};

// The device the process runs on. Process-wide and settable, so a test picks the device it lays out for.
// Set it on the main thread before the screens are built; other threads only read it.
class Device final {
public:
    static Device& current();

    // Back to the default device: a 4.7-inch phone on system 13.0, light appearance, portrait.
    void reset();

    // Sets idiom, screen size and safe-area insets of one of the named devices.
    void setDeviceClass(DeviceClass deviceClass);
    static DeviceProfile profileOf(DeviceClass deviceClass);
    DeviceClass deviceClass() const { return m_class; }

    Idiom idiom() const { return m_idiom; }
    bool isPad() const { return m_idiom == Idiom::Pad; }
    void setIdiom(Idiom idiom) { m_idiom = idiom; }

    // The screen in portrait, whatever the orientation.
    Size portraitScreenSize() const { return m_portraitSize; }
    void setPortraitScreenSize(Size size) { m_portraitSize = size; }
    double longSide() const;
    double shortSide() const;
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    // Safe-area insets in portrait (bottom 34 on the phones without a home button).
    EdgeInsets portraitSafeAreaInsets() const { return m_safeArea; }
    void setPortraitSafeAreaInsets(EdgeInsets insets) { m_safeArea = insets; }
    double bottomSafeAreaInset() const { return m_safeArea.bottom; }
    bool hasBottomSafeArea() const { return m_safeArea.bottom > 0; }

    // The physical orientation; the interface follows it only where the screens allow (Application::rotate).
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation) { m_orientation = orientation; }

    // "13.0", "9.3.5", ...
    const std::string& systemVersion() const { return m_systemVersion; }
    int systemMajorVersion() const;
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }

    // The appearance everything is drawn in (colour pairs, system colours, the screens' own choices): the
    // style the key window forces, else the system's. The dark appearance exists from system 13 on; before
    // that it always reads light.
    bool isDarkMode() const {
        if (systemMajorVersion() < 13) return false;
        return m_windowStyle == UserInterfaceStyle::Unspecified ? m_dark
                                                                : m_windowStyle == UserInterfaceStyle::Dark;
    }
    // The system's own appearance (on this platform the desktop's), whatever a window forces.
    bool isSystemDarkMode() const { return m_dark && systemMajorVersion() >= 13; }
    // The raw setting; Application::setDarkMode also tells the screens.
    void setDarkModeSetting(bool dark) { m_dark = dark; }
    // The style the key window forces; Application keeps it in step with the key window and tells the
    // screens when what they draw changes.
    UserInterfaceStyle keyWindowStyle() const { return m_windowStyle; }
    void setKeyWindowStyle(UserInterfaceStyle style) { m_windowStyle = style; }

    uint64_t physicalMemoryBytes() const { return m_memory; }
    void setPhysicalMemoryBytes(uint64_t bytes) { m_memory = bytes; }

    std::string modelName() const;

private:
    Device() { reset(); }

    DeviceClass m_class = DeviceClass::Phone47;
    Idiom m_idiom = Idiom::Phone;
    Size m_portraitSize{375, 667};
    double m_scale = 2;
    EdgeInsets m_safeArea;
    Orientation m_orientation = Orientation::Portrait;
    std::string m_systemVersion = "13.0";
    bool m_dark = false;
    UserInterfaceStyle m_windowStyle = UserInterfaceStyle::Unspecified;
    uint64_t m_memory = 2ull << 30;
};

} // namespace platform::ui
