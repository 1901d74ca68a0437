// A small application on the display, for the browser test and for trying the display by hand:
//   display_demo [--display-port N] [--home DIR] [--device phone|tablet] [--main-thread-timeout SECONDS]
// Prints "Display: <link>" once it listens, and runs until SIGINT or SIGTERM. SIGUSR1 holds the main
// thread (it prints "main thread held" once it is held) until SIGUSR2, as a hung application would.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
    double mainThreadTimeout = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--display-port") == 0)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--device") == 0)
            device = argv[++i];
        else if (std::strcmp(argv[i], "--main-thread-timeout") == 0)
            mainThreadTimeout = std::atof(argv[++i]);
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
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };
    auto hold = std::make_shared<Hold>();
    std::thread([signals, hold] {
        for (;;) {
            int sig = 0;
            sigwait(&signals, &sig);
            if (sig == SIGUSR1) {
                {
                    std::lock_guard lock(hold->mutex);
                    hold->held = true;
                }
                platform::RunLoop::main().post([hold] {
                    std::printf("main thread held\n");
                    std::fflush(stdout);
                    std::unique_lock lock(hold->mutex);
                    hold->released.wait(lock, [&] { return !hold->held; });
                });
            } else if (sig == SIGUSR2) {
                {
                    std::lock_guard lock(hold->mutex);
                    hold->held = false;
                }
                hold->released.notify_all();
            } else {
                // Let a held main thread go, so it can see the stop.
                {
                    std::lock_guard lock(hold->mutex);
                    hold->held = false;
                }
                hold->released.notify_all();
                platform::RunLoop::main().stop();
                return;
            }
        }
    }).detach();

    platform::RunLoop::registerMainThread();
    if (device == "tablet") platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    auto window = displaydemo::showDemo();

    platform::display::DisplayServer display;
    if (mainThreadTimeout > 0) display.setMainThreadTimeout(mainThreadTimeout);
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
