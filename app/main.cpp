// The inkshelf process: the application's main.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/ApplicationProcess.h"
#include "platform/display/DisplayServer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/ui/Screen.h"

int main(int argc, char** argv) {
    platform::boundAllocator();
    ApplicationProcess process(argc, argv);
    platform::display::DisplayServer display;
    process.addWindowObserver([&](const std::shared_ptr<platform::ui::Window>&) {
        auto started = display.start(process.options().displayPort);
        if (started.link) {
            // Nobody sees the screen until the page has drawn its first picture.
            platform::ui::Screen::main().awaitViewer();
            std::printf("Open this link in a browser on this machine:\nDisplay: %s\n", started.link->c_str());
            std::fflush(stdout);
        } else {
            platform::log("Display: %@", started.error.c_str());
            std::fprintf(stderr, "inkshelf: the display did not start: %s\n", started.error.c_str());
        }
    });
    process.addTerminationObserver([&] { display.stop(); });
    const int status = process.run();
    // Everything the application keeps is on disk by now. Transfers still running are cut short and
    // their workers joined, so nothing is half done when the process ends; one stuck past the deadline
    // is left, and the exit handlers are not run under it.
    platform::stopWorkers(std::chrono::seconds(5));
    std::fflush(nullptr);
    std::_Exit(status);
}
