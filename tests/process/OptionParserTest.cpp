// The inkshelf command line: what each option takes and what a mistake does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationProcess.h"

namespace {

using Options = ApplicationProcess::Options;
using DeviceKind = ApplicationProcess::DeviceKind;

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
        DeviceKind device = DeviceKind::Phone;
        uint16_t displayPort = 0;
        bool help = false;
        bool verbose = false;
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{"--help"}, {}, {}, {}, DeviceKind::Phone, 0, true},
        {{"-h"}, {}, {}, {}, DeviceKind::Phone, 0, true},
        {{"--verbose", "--home=/h"}, {}, "/h", {}, DeviceKind::Phone, 0, false, true},
        {{"--home", "/tmp/a"}, {}, "/tmp/a"},
        {{"--home=/tmp/a"}, {}, "/tmp/a"},
        {{"--home=/tmp/a=b"}, {}, "/tmp/a=b"},
        {{"--config-base", "http://127.0.0.1:9/"}, {}, {}, "http://127.0.0.1:9/"},
        {{"--config-base=http://127.0.0.1:9/x?a=b"}, {}, {}, "http://127.0.0.1:9/x?a=b"},
        {{"--device", "tablet"}, {}, {}, {}, DeviceKind::Tablet},
        {{"--device=phone"}, {}, {}, {}, DeviceKind::Phone},
        {{"--display-port", "8123"}, {}, {}, {}, DeviceKind::Phone, 8123},
        {{"--display-port=0"}, {}, {}, {}, DeviceKind::Phone, 0},
        {{"--display-port=65535"}, {}, {}, {}, DeviceKind::Phone, 65535},
        {{"--home", "/h", "--device", "tablet", "--display-port=7", "--config-base", "http://x/"},
         {},
         "/h",
         "http://x/",
         DeviceKind::Tablet,
         7},
        // Mistakes: nothing starts.
        {{"--hmoe", "/tmp/a"}, "unknown option --hmoe"},
        {{"/tmp/a"}, "unknown option /tmp/a"},
        {{"-x"}, "unknown option -x"},
        {{"--home"}, "--home needs a value"},
        {{"--home="}, "--home needs a value"},
        {{"--config-base"}, "--config-base needs a value"},
        {{"--device"}, "--device needs a value"},
        {{"--device", "watch"}, "--device is phone or tablet"},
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
    for (const char* option : {"--home DIR", "--config-base URL", "--device phone|tablet", "--display-port N",
                               "--verbose", "-h, --help", "--option=value"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
