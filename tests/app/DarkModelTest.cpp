/*
 * Verifies how DarkModel chooses between a light color and its dark partner from the simulated
 * system version and dark-mode setting on the shared Device. Each case writes both values to
 * Device::current(), then checks isDarkMode and whether adaptColor yields a pair that resolves
 * differently in dark appearance.
 */
#include <gtest/gtest.h>

#include "Classes/App/DarkModel.h"
#include "platform/ui/Device.h"

namespace {

class DarkModelTest : public ::testing::Test {
protected:
    // Device::current() is shared by every test, so the version and setting written by the cases
    // are reset here to keep them from leaking into later tests.
    void TearDown() override { platform::ui::Device::current().reset(); }
};

TEST_F(DarkModelTest, PairsResolveByAppearanceOnlyWhereTheSystemHasOne) {
    using platform::ui::Color;
    const Color brand = Color::rgb255(228, 45, 88);
    const Color night = Color::rgb255(20, 20, 20);
    // In these cases only version 13.0 gives an adaptive pair, and dark mode reads true only when
    // that version meets the dark setting; 12.4 with the setting on still reads light.
    struct Case {
        const char* system;
        bool darkSetting;
        bool isDark;
        bool adaptive;
    } cases[] = {
        {"12.4", true, false, false},
        {"13.0", false, false, true},
        {"13.0", true, true, true},
        {"9.3.5", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.darkSetting ? " dark" : " light"));
        auto& device = platform::ui::Device::current();
        device.setSystemVersion(c.system);
        device.setDarkModeSetting(c.darkSetting);
        EXPECT_EQ(DarkModel::isDarkMode(), c.isDark);
        Color pair = DarkModel::adaptColor(brand, night);
        EXPECT_EQ(pair.isAdaptive(), c.adaptive);
        // Light appearance always resolves to the first color; dark resolves to the second only
        // for an adaptive pair, so on 12.4 and 9.3.5 both appearances give brand.
        EXPECT_EQ(pair.resolved(false), brand.light());
        EXPECT_EQ(pair.resolved(true), c.adaptive ? night.light() : brand.light());
    }
}

} // namespace
