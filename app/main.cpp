// The inkshelf process: the application's main.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/ApplicationProcess.h"
#include "platform/foundation/Log.h"
#include "platform/display/DisplayServer.h"

namespace {

// "--display-port N" (0 = any free port). Without it the display still starts, on a free port, so the
// main job always shows its link.
int displayPortFrom(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--display-port") continue;
        char* end = nullptr;
        long port = std::strtol(arguments[i + 1].c_str(), &end, 10);
        if (end && *end == '\0' && port >= 0 && port <= 65535) return static_cast<int>(port);
        platform::log("Display: ignoring --display-port %@", arguments[i + 1].c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ApplicationProcess process(argc, argv);
    platform::display::DisplayServer display;
    const int port = displayPortFrom(process.otherArguments());
    process.addWindowObserver([&](const std::shared_ptr<platform::ui::Window>&) {
        auto started = display.start(static_cast<uint16_t>(port));
        if (started.link) {
            std::printf("Display: %s\n", started.link->c_str());
            std::fflush(stdout);
        } else {
            platform::log("Display: %@", started.error.c_str());
        }
    });
    process.addTerminationObserver([&] { display.stop(); });
    const int status = process.run();
    std::fflush(nullptr);
    // Worker threads may still be inside network requests; everything the application keeps is
    // already on disk, so the process ends without waiting for them.
    std::_Exit(status);
}
