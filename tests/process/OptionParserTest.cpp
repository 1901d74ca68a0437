// The inkshelf command line: what each option takes and what a mistake does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationProcess.h"

namespace {

using Options = ApplicationProcess::Options;
using platform::ui::DeviceClass;

std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "inkshelf");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ApplicationProcess::parseArguments(static_cast<int>(args.size()), argv.data(), error);
}

TEST(OptionParserTest, EachOptionInBothFormsAndEveryMistake) {
    struct Row {
        std::vector<std::string> args;
        // Expected: the error's beginning when the line is refused, else the options it gives.
        std::optional<std::string> error;
        std::optional<std::string> home{}, configBase{};
        DeviceClass device = DeviceClass::Phone47;
        uint16_t displayPort = 0;
        bool help = false;
        bool verbose = false;
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{"--help"}, {}, {}, {}, DeviceClass::Phone47, 0, true},
        {{"-h"}, {}, {}, {}, DeviceClass::Phone47, 0, true},
        {{"--verbose", "--home=/h"}, {}, "/h", {}, DeviceClass::Phone47, 0, false, true},
        {{"--home", "/tmp/a"}, {}, "/tmp/a"},
        {{"--home=/tmp/a"}, {}, "/tmp/a"},
        {{"--home=/tmp/a=b"}, {}, "/tmp/a=b"},
        {{"--config-base", "http://127.0.0.1:9/"}, {}, {}, "http://127.0.0.1:9/"},
        {{"--config-base=http://127.0.0.1:9/x?a=b"}, {}, {}, "http://127.0.0.1:9/x?a=b"},
        {{"--device", "tablet"}, {}, {}, {}, DeviceClass::Pad97},
        {{"--device=phone"}, {}, {}, {}, DeviceClass::Phone47},
        {{"--display-port", "8123"}, {}, {}, {}, DeviceClass::Phone47, 8123},
        {{"--display-port=0"}, {}, {}, {}, DeviceClass::Phone47, 0},
        {{"--display-port=65535"}, {}, {}, {}, DeviceClass::Phone47, 65535},
        {{"--home", "/h", "--device", "tablet", "--display-port=7", "--config-base", "http://x/"},
         {},
         "/h",
         "http://x/",
         DeviceClass::Pad97,
         7},
        // Mistakes: nothing starts.
        {{"--hmoe", "/tmp/a"}, "unknown option --hmoe"},
        {{"/tmp/a"}, "unknown option /tmp/a"},
        {{"-x"}, "unknown option -x"},
        {{"--home"}, "--home needs a value"},
        {{"--home="}, "--home needs a value"},
        {{"--config-base"}, "--config-base needs a value"},
        {{"--device"}, "--device needs a value"},
        {{"--device", "watch"}, "--device is one of the devices listed below, not watch"},
        {{"--device", "phone-6.1"}, "--device is one of the devices listed below, not phone-6.1"},
        {{"--device", "Phone-5.8"}, "--device is one of the devices listed below"},
        {{"--device", "tablet-11.0"}, "--device is one of the devices listed below"},
        {{"--device", "phone-"}, "--device is one of the devices listed below"},
        {{"--device="}, "--device needs a value"},
        {{"--display-port"}, "--display-port needs a value"},
        {{"--display-port", "65536"}, "--display-port is a port number"},
        {{"--display-port", "-1"}, "--display-port is a port number"},
        {{"--display-port=80x"}, "--display-port is a port number"},
        {{"--display-port", "123456"}, "--display-port is a port number"},
        {{"--help", "--hmoe"}, "unknown option --hmoe"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        std::string error;
        auto options = parse(row.args, error);
        if (row.error) {
            EXPECT_FALSE(options);
            EXPECT_EQ(error.rfind(*row.error, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->home, row.home);
        EXPECT_EQ(options->configBase, row.configBase);
        EXPECT_EQ(options->device, row.device);
        EXPECT_EQ(options->displayPort, row.displayPort);
        EXPECT_EQ(options->help, row.help);
        EXPECT_EQ(options->verbose, row.verbose);
    }
}

TEST(OptionParserTest, TheUsageNamesEveryOption) {
    const std::string usage = ApplicationProcess::usage();
    for (const char* option : {"--home DIR", "--config-base URL", "--device NAME", "--display-port N",
                               "--verbose", "-h, --help", "--option=value"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Each device --device takes is listed with its screen upright in points, the safe area where it has one;
// the usage is read back line by line, so a device missing from the list or given the wrong size shows.
TEST(OptionParserTest, TheUsageListsEveryDeviceWithItsScreen) {
    const std::string usage = ApplicationProcess::usage();
    const std::vector<std::string> lines = {
        "phone-3.5    320 × 480 points",
        "phone-4.0    320 × 568 points",
        "phone-4.7    375 × 667 points",
        "phone-5.5    414 × 736 points",
        "phone-5.8    375 × 812 points, safe area 44 top, 34 bottom",
        "phone-6.5    414 × 896 points, safe area 44 top, 34 bottom",
        "tablet-9.7   768 × 1024 points",
        "tablet-10.5  834 × 1112 points",
        "tablet-11    834 × 1194 points, safe area 24 top, 20 bottom",
        "tablet-12.9  1024 × 1366 points",
        "phone        the same as phone-4.7",
        "tablet       the same as tablet-9.7",
    };
    for (const auto& line : lines)
        EXPECT_NE(usage.find(std::string(25, ' ') + line + "\n"), std::string::npos) << line << "\n" << usage;
}

} // namespace
