// A small application on the display, for the browser test and for trying the display by hand:
//   display_demo [--display-port N] [--home DIR] [--device phone|tablet]
// Prints "Display: <link>" once it listens, and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "DemoScreen.h"
#include "platform/display/DisplayServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Device.h"

int main(int argc, char** argv) {
    int port = 0;
    std::string device = "phone";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--display-port") == 0)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--device") == 0)
            device = argv[++i];
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "display_demo: bad --display-port\n");
        return 2;
    }
    platform::Sandbox::configure(argc, argv);

    // Signals are taken by one thread with sigwait, which may then stop the loop safely.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        platform::RunLoop::main().stop();
    }).detach();

    platform::RunLoop::registerMainThread();
    if (device == "tablet") platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    auto window = displaydemo::showDemo();

    platform::display::DisplayServer display;
    auto started = display.start(static_cast<uint16_t>(port));
    if (!started) {
        std::fprintf(stderr, "display_demo: %s\n", started.error.c_str());
        return 1;
    }
    std::printf("Display: %s\n", started.link->c_str());
    std::fflush(stdout);
    platform::RunLoop::main().run();
    display.stop();
    return 0;
}
