#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Window;
}

// The application's process: what the platform's application main does. It reads the command line,
// sets up the home folder, the configuration mirrors and the device, makes the window with the main
// storyboard's root, runs the launch sequence on the main run loop with the real clock, and runs until
// SIGINT or SIGTERM, which end it through the termination path (the stores and the preferences are
// written before it returns).
//
//   --home DIR           the application's home folder
//   --config-base URL    the configuration mirrors' base link; without it a built-in feed server with
//                        the sample catalogue is started on a free loopback port and used instead
//   --device phone|tablet
//
// Other arguments are left for their owners (otherArguments()).
class ApplicationProcess final {
public:
    enum class DeviceKind { Phone, Tablet };
    struct Options {
        std::optional<std::string> home;
        std::optional<std::string> configBase;
        DeviceKind device = DeviceKind::Phone;
        std::vector<std::string> otherArguments;
    };
    // nullopt, with the reason in `error`, when an option of ours is malformed.
    static std::optional<Options> parseArguments(int argc, char** argv, std::string& error);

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

    // Runs the process; returns its exit status (2 for a malformed command line).
    int run();
    // Ends the run through the termination path; safe from any thread.
    void terminate();

    const std::vector<std::string>& otherArguments() const { return m_options.otherArguments; }

private:
    struct Runtime;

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
