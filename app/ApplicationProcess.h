#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Device.h"

namespace platform::ui {
class Window;
}

// The application's process: what the platform's application main does. It reads the command line,
// sets up the home folder, the configuration mirrors and the device, makes the window with the main
// storyboard's root, runs the launch sequence on the main run loop with the real clock, and runs until
// SIGINT or SIGTERM, which end it through the termination path (the stores and the preferences are
// written before it returns; a write that fails is reported on stderr and in the exit status).
// The options are in usage(); each takes its value as "--option value" or "--option=value".
class ApplicationProcess final {
public:
    struct Options {
        std::optional<std::string> home;
        std::optional<std::string> configBase;
        platform::ui::DeviceClass device = platform::ui::DeviceClass::Phone47;
        uint16_t displayPort = 0; // 0: a free port the system picks
        bool help = false;
        bool verbose = false; // the log on the terminal as well as in its file
    };
    // nullopt, with the reason in `error`, for an unknown option, a missing or malformed value.
    static std::optional<Options> parseArguments(int argc, char** argv, std::string& error);
    // Every option, one a line, and every device --device names with its screen.
    static std::string usage();
    // The names --device takes, each with its device; "phone" and "tablet" name the 4.7-inch phone and
    // the 9.7-inch tablet.
    struct DeviceName {
        const char* name;
        platform::ui::DeviceClass device;
    };
    static const std::vector<DeviceName>& deviceNames();

    // Exit statuses of run().
    static constexpr int kExitSaveFailed = 1;
    static constexpr int kExitUsage = 2;

    ApplicationProcess(int argc, char** argv);
    ~ApplicationProcess();
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;

    // Called on the main thread with the application window once the launch sequence has run and the
    // window is key and visible: a front end attaches here (draws it, sends taps to it). Add before run().
    using WindowObserver = std::function<void(const std::shared_ptr<platform::ui::Window>& window)>;
    void addWindowObserver(WindowObserver observer);
    // Called on the main thread when the process is about to end, after the stores are written.
    void addTerminationObserver(std::function<void()> observer);

    // Runs the process; returns its exit status: 0, kExitUsage for a malformed command line (nothing
    // started) or no home folder, kExitSaveFailed when a store or the preferences could not be written
    // at the end. --help prints usage() and returns 0.
    int run();
    // Ends the run through the termination path; safe from any thread.
    void terminate();

    const Options& options() const { return m_options; }
    // Where the process log goes: Library/Logs/inkshelf.log in the home folder.
    static std::filesystem::path logFile();

    // Every scene and segue of the main storyboards ("Main_iPhone", "Main_iPad"), as the process
    // registers them when it launches.
    static void registerScenes();

private:
    struct Runtime;

    void startLog();
    void launch();
    void finish();

    int m_argc;
    char** m_argv;
    Options m_options;
    std::string m_parseError;
    bool m_parsed = false;
    std::vector<WindowObserver> m_windowObservers;
    std::vector<std::function<void()>> m_terminationObservers;
    std::unique_ptr<Runtime> m_runtime;
};
