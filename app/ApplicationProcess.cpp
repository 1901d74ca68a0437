#include "app/ApplicationProcess.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "Classes/Ads/AdHelper.h"
#include "Classes/Ads/SplashAdManager.h"
#include "Classes/App/AppDelegate.h"
#include "Classes/App/DownloadEventPresenter.h"
#include "Classes/App/PlatformLaunchServices.h"
#include "Classes/App/RotationTabBarController.h"
#include "Classes/Catalogue/CustomPageViewController.h"
#include "Classes/Catalogue/SearchScenes.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "Classes/Detail/ComicDetail.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Detail/MyComicDownloadedViewController.h"
#include "Classes/Library/ComicShelfViewController.h"
#include "Classes/Library/LibraryScenes.h"
#include "Classes/Library/StorageScreenOpener.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/comicBookMarkViewController.h"
#include "app/SampleFeedHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

constexpr double kScreenLogInterval = 0.5;
constexpr int kPreferredFeedServerPort = 8080;

// "Type "title"" of a controller, descending into the container's shown child.
std::string describe(const platform::ui::ViewController* vc) {
    std::string text;
    while (vc) {
        if (!text.empty()) text += " > ";
        text += vc->typeName();
        if (vc->title()) text += " \"" + *vc->title() + "\"";
        if (auto* tabs = dynamic_cast<const platform::ui::TabBarController*>(vc)) {
            text += " [tab " + std::to_string(tabs->selectedIndex()) + "]";
            vc = tabs->selectedViewController();
        } else if (auto* navigation = dynamic_cast<const platform::ui::NavigationController*>(vc)) {
            vc = navigation->topViewController();
        } else {
            vc = nullptr;
        }
    }
    return text;
}

std::string describeScreen(const platform::ui::Window& window) {
    std::string text = describe(window.rootViewController().get());
    for (auto* presented =
             window.rootViewController() ? window.rootViewController()->presentedViewController() : nullptr;
         presented; presented = presented->presentedViewController())
        text += " | presents " + describe(presented);
    return text;
}

std::string describeAlert(const platform::ui::AlertController& alert) {
    // Appended: GCC 12 at -O3 takes "\"" + text for an overlapping copy (-Wrestrict).
    std::string text = "\"";
    text.append(alert.alertTitle().value_or("")).append("\"");
    if (alert.message()) text += " \"" + *alert.message() + "\"";
    text += " buttons:";
    for (const auto& title : alert.buttonTitles())
        text += " [" + title + "]";
    return text;
}

// The launch services with the parts the application core does not include: the download engine.
class ProcessLaunchServices final : public PlatformLaunchServices {
public:
    bool isDownloading() override { return ComicDownloader::shareDownloader()->isDownloading(); }
    bool isAllDone() override { return ComicDownloader::shareDownloader()->isAllDone(); }
    void nextVolDownloadBegin() override { ComicDownloader::shareDownloader()->nextVolDownloadBegin(); }
    void setApplicationInactiveProbe(std::function<bool()> probe) override {
        ComicDownloader::shareDownloader()->setApplicationInactiveProbe(std::move(probe));
    }
};

} // namespace

struct ApplicationProcess::Runtime {
    std::unique_ptr<feedserver::FeedServer> feedServer;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<platform::ui::Window> window;
    std::thread signalWatcher;
    std::atomic<bool> finishing{false};
    std::atomic<bool> terminating{false};
    std::atomic<bool> signalled{false};
    int exitStatus = 0; // main thread
    platform::RunLoop::TimerId screenLogTimer = 0;
    std::string lastScreen;
    size_t alertsLogged = 0;
};

std::optional<ApplicationProcess::Options> ApplicationProcess::parseArguments(int argc, char** argv,
                                                                              std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        // "--name value" or "--name=value".
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                if (inlineValue->empty()) error = name + " needs a value";
                return inlineValue->empty() ? std::nullopt : inlineValue;
            }
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (name == "--home") {
            options.home = value();
            if (!options.home) return std::nullopt;
        } else if (name == "--config-base") {
            options.configBase = value();
            if (!options.configBase) return std::nullopt;
        } else if (name == "--device") {
            auto device = value();
            if (!device) return std::nullopt;
            const auto& names = deviceNames();
            const auto named = std::find_if(names.begin(), names.end(),
                                            [&](const DeviceName& n) { return *device == n.name; });
            if (named == names.end()) {
                error = "--device is one of the devices listed below, not " + *device;
                return std::nullopt;
            }
            options.device = named->device;
        } else if (name == "--display-port") {
            auto port = value();
            if (!port) return std::nullopt;
            unsigned long n = 0;
            const bool digits = !port->empty() && port->size() <= 5 &&
                                port->find_first_not_of("0123456789") == std::string::npos;
            if (digits) n = std::stoul(*port);
            if (!digits || n > 65535) {
                error = "--display-port is a port number from 0 to 65535, not " + *port;
                return std::nullopt;
            }
            options.displayPort = static_cast<uint16_t>(n);
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return options;
}

const std::vector<ApplicationProcess::DeviceName>& ApplicationProcess::deviceNames() {
    using platform::ui::DeviceClass;
    static const std::vector<DeviceName> names = {
        {"phone-3.5", DeviceClass::Phone35}, {"phone-4.0", DeviceClass::Phone40},
        {"phone-4.7", DeviceClass::Phone47}, {"phone-5.5", DeviceClass::Phone55},
        {"phone-5.8", DeviceClass::Phone58}, {"phone-6.5", DeviceClass::Phone65},
        {"tablet-9.7", DeviceClass::Pad97},  {"tablet-10.5", DeviceClass::Pad105},
        {"tablet-11", DeviceClass::Pad11},   {"tablet-12.9", DeviceClass::Pad129},
        {"phone", DeviceClass::Phone47},     {"tablet", DeviceClass::Pad97},
    };
    return names;
}

namespace {

std::string pointText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// "phone-5.8    375 × 812 points, safe area 44 top, 34 bottom" for each name --device takes, in the
// usage's column of descriptions.
std::string deviceLines() {
    const auto& names = ApplicationProcess::deviceNames();
    std::string lines;
    for (const auto& named : names) {
        std::string what;
        if (!std::strchr(named.name, '-')) {
            const auto same = std::find_if(names.begin(), names.end(),
                                           [&](const auto& n) { return n.device == named.device; });
            what = std::string("the same as ") + same->name;
        } else {
            const auto profile = platform::ui::Device::profileOf(named.device);
            what = pointText(profile.portraitSize.width) + " × " + pointText(profile.portraitSize.height) +
                   " points";
            const auto& safe = profile.portraitSafeArea;
            if (safe.top > 0 || safe.bottom > 0)
                what += ", safe area " + pointText(safe.top) + " top, " + pointText(safe.bottom) + " bottom";
        }
        char line[160];
        std::snprintf(line, sizeof line, "%25s%-13s%s\n", "", named.name, what.c_str());
        lines += line;
    }
    return lines;
}

} // namespace

std::string ApplicationProcess::usage() {
    return "usage: inkshelf [options]\n"
           "  --home DIR             the application's home folder (default: $INKSHELF_HOME, else\n"
           "                         $XDG_DATA_HOME/inkshelf when it is absolute, else\n"
           "                         ~/.local/share/inkshelf)\n"
           "  --config-base URL      the configuration mirrors' base link (default: a built-in sample\n"
           "                         feed server on 127.0.0.1, port 8080 when it is free)\n"
           "  --device NAME          the device the screens are laid out for (default: phone), its\n"
           "                         screen upright in points:\n" +
           deviceLines() +
           "  --display-port N       the browser display's port on 127.0.0.1 (default: any free port)\n"
           "  --verbose              the log on the terminal too (it always goes to "
           "Library/Logs/inkshelf.log\n"
           "                         in the home folder)\n"
           "  -h, --help             this text\n"
           "Values go as \"--option value\" or \"--option=value\".\n";
}

ApplicationProcess::ApplicationProcess(int argc, char** argv)
    : m_argc(argc), m_argv(argv), m_runtime(std::make_unique<Runtime>()) {
    if (auto options = parseArguments(argc, argv, m_parseError)) {
        m_options = std::move(*options);
        m_parsed = true;
    }
}

ApplicationProcess::~ApplicationProcess() = default;

void ApplicationProcess::addWindowObserver(WindowObserver observer) {
    m_windowObservers.push_back(std::move(observer));
}

void ApplicationProcess::addTerminationObserver(std::function<void()> observer) {
    m_terminationObservers.push_back(std::move(observer));
}

int ApplicationProcess::run() {
    if (!m_parsed) {
        std::fprintf(stderr, "inkshelf: %s\n%s", m_parseError.c_str(), usage().c_str());
        return kExitUsage;
    }
    if (m_options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (m_options.home) platform::Sandbox::setHome(*m_options.home);
    if (!platform::Sandbox::configuredHome()) {
        std::fprintf(stderr,
                     "inkshelf: no home folder: HOME is not set and the user database has no home for this "
                     "account; give one with --home DIR\n");
        return kExitUsage;
    }

    // Blocked before any thread starts, so every thread inherits the mask and only the watcher takes
    // the stop signals, outside any signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    platform::RunLoop::registerMainThread();
    platform::Clock::setShared(nullptr);
    platform::ui::Device::current().setDeviceClass(m_options.device);

    auto& runtime = *m_runtime;
    startLog();
    // Backup and restore need a cloud folder; without a usable one they are off, and the person is told
    // here rather than by a button that does nothing.
    if (auto why = platform::CloudDocumentStore::shared().whyUnavailable()) {
        std::printf("inkshelf: %s\n", why->c_str());
        platform::log("%s", why->c_str());
    }
    if (m_options.configBase) {
        platform::MirrorSettings::setAllBaseUrls(*m_options.configBase);
    } else {
        auto started = SampleFeedHome::start(platform::Sandbox::home(), kPreferredFeedServerPort);
        if (!started) {
            std::fprintf(stderr, "inkshelf: cannot start the sample feed server on 127.0.0.1\n");
            return 1;
        }
        runtime.feedServer = std::move(started->server);
        if (started->movedFrom) {
            // The links this home stored name its own port: requests for it go where the server listens.
            platform::HttpClient::setShared(std::make_shared<platform::CurlHttpClient>(
                nullptr,
                std::vector<platform::ConnectRoute>{{SampleFeedHome::kHost, *started->movedFrom,
                                                     SampleFeedHome::kHost, runtime.feedServer->port()}}));
            std::fprintf(
                stderr,
                "inkshelf: port %d, this home's sample feed server port, is taken; the server listens "
                "on port %d and answers this home's links to port %d there\n",
                *started->movedFrom, runtime.feedServer->port(), *started->movedFrom);
        } else if (started->preferredTaken) {
            std::fprintf(stderr,
                         "inkshelf: port %d is taken; the sample feed server uses port %d instead, and this "
                         "home keeps it for its next runs\n",
                         kPreferredFeedServerPort, runtime.feedServer->port());
        }
        platform::MirrorSettings::setAllBaseUrls(started->linkBase);
        platform::log("sample feed server at %s (links name %s)", runtime.feedServer->baseUrl().c_str(),
                      started->linkBase.c_str());
        std::printf("inkshelf: sample feed server at %s\n", runtime.feedServer->baseUrl().c_str());
    }
    platform::log("home %s", platform::Sandbox::home().string().c_str());
    std::fflush(stdout);

    runtime.signalWatcher = std::thread([this, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        m_runtime->signalled = true;
        if (!m_runtime->finishing) terminate();
    });

    platform::RunLoop::main().post([this] { launch(); });
    platform::RunLoop::main().run();

    finish();
    return runtime.exitStatus;
}

std::filesystem::path ApplicationProcess::logFile() {
    return platform::Sandbox::home() / "Library" / "Logs" / "inkshelf.log";
}

// The system's own log lines (each screen shown, the index's progress, ...) go to a file in the home, so
// the terminal keeps the start lines, the display's link and what went wrong; --verbose shows the log
// on the terminal as well.
void ApplicationProcess::startLog() {
    const auto file = logFile();
    auto folder = platform::createDirectories(file.parent_path());
    // The log appends silently, so whether the file can be written is tried here first.
    const bool open = folder && std::ofstream(file, std::ios::app).is_open();
    if (open) platform::Log::setFile(file);
    platform::Log::setEchoToStderr(m_options.verbose || !open);
    std::printf("inkshelf: home %s\n", platform::Sandbox::home().string().c_str());
    if (open) {
        std::printf("inkshelf: log in %s%s\n", file.string().c_str(),
                    m_options.verbose ? "" : " (--verbose shows it here as well)");
    } else {
        std::fprintf(stderr, "inkshelf: cannot write the log file %s: %s; the log goes to the terminal\n",
                     file.string().c_str(), folder ? std::strerror(errno) : folder.error.c_str());
    }
    std::fflush(stdout);
}

void ApplicationProcess::terminate() {
    if (m_runtime->terminating.exchange(true)) return;
    platform::RunLoop::main().post([this] {
        auto& application = platform::ui::Application::shared();
        auto& runtime = *m_runtime;
        if (runtime.screenLogTimer) platform::RunLoop::main().cancel(runtime.screenLogTimer);
        if (runtime.delegate) {
            // Quitting leaves the application as the user's leaving would: a quit is no start-up crash.
            runtime.delegate->applicationWillResignActive(application);
            runtime.delegate->applicationWillTerminate(application);
        }
        // A save that fails now loses the user's data: say which file and why, and end with a failure.
        std::vector<std::string> failures;
        for (const auto& store : std::vector<std::shared_ptr<ComicBooksManager>>{
                 ComicDownloadedManager::shareDownloadManager(), ComicBooksManager::shareBooksManager(),
                 ComicHistroyManager::shareHisManager()}) {
            store->flush();
            if (auto failure = store->lastSaveFailure()) failures.push_back(*failure);
        }
        if (auto saved = platform::Preferences::standard().synchronize(); !saved)
            failures.push_back("the preferences: " + saved.error);
        for (const auto& failure : failures)
            std::fprintf(stderr, "inkshelf: could not save %s\n", failure.c_str());
        if (!failures.empty()) runtime.exitStatus = kExitSaveFailed;
        platform::log("terminated");
        for (auto& observer : m_terminationObservers)
            observer();
        platform::RunLoop::main().stop();
    });
}

void ApplicationProcess::registerScenes() {
    AppDelegate::registerMainStoryboard();
    SourceSwitcherViewController::registerScenes();
    ComicReaderViewController::registerScenes();
    CustomPageViewController::registerScenes();
    ComicDetail::registerScenes();
    LibraryScenes::registerScenes();
    ComicShelfViewController::registerScenes();
    SearchScenes::registerScenes();
    MyComicDownloadedViewController::registerScenes();
    comicBookMarkViewController::registerScenes();
}

void ApplicationProcess::launch() {
    auto& runtime = *m_runtime;
    auto& application = platform::ui::Application::shared();

    // The parts of the application meet here, before anything of them runs.
    AppDelegate::setLaunchServices(std::make_shared<ProcessLaunchServices>());
    ComicDownloader::shareDownloader()->setEventListener(std::make_shared<DownloadEventPresenter>());
    registerScenes();
    SplashAdManager::shareManager();
    AppDelegate::initialize();
    runtime.delegate = std::make_shared<AppDelegate>();
    AppDelegate::setSharedDelegate(runtime.delegate);
    std::shared_ptr<AdHelper> ads = AdHelper::sharedAdHelper();
    runtime.delegate->setFullScreenAds(ads);
    runtime.delegate->setStorageScreenOpening(std::make_shared<StorageScreenOpener>());

    runtime.window = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
    if (auto storyboard = platform::ui::Storyboard::main())
        runtime.window->setRootViewController(storyboard->instantiateInitialViewController());
    if (auto* tabs = dynamic_cast<RotationTabBarController*>(runtime.window->rootViewController().get()))
        tabs->isPortraitWhenAdShown = [ads] { return ads->isPortraitWhenAdShown(); };
    runtime.delegate->setWindow(runtime.window);

    runtime.delegate->application(application, platform::Value(platform::Value::Dictionary{}));
    runtime.window->makeKeyAndVisible();
    for (auto& observer : m_windowObservers)
        observer(runtime.window);
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kApplicationDidFinishLaunchingNotification);
    runtime.delegate->applicationDidBecomeActive(application);

    // Until a front end draws the window, the log shows what it would show.
    auto logScreen = [this] {
        auto& state = *m_runtime;
        if (!state.window) return;
        const std::string screen = describeScreen(*state.window);
        if (screen != state.lastScreen) {
            state.lastScreen = screen;
            platform::logLine("screen: " + screen);
        }
        const auto& alerts = platform::ui::Presenter::shared().history();
        for (; state.alertsLogged < alerts.size(); ++state.alertsLogged)
            platform::logLine("alert: " + describeAlert(*alerts[state.alertsLogged]));
    };
    logScreen();
    runtime.screenLogTimer = platform::RunLoop::main().scheduleRepeating(kScreenLogInterval, logScreen);
}

void ApplicationProcess::finish() {
    auto& runtime = *m_runtime;
    runtime.finishing = true;
    if (runtime.signalWatcher.joinable()) {
        // Wakes the watcher when no signal came (the run was ended from inside).
        if (!runtime.signalled) pthread_kill(runtime.signalWatcher.native_handle(), SIGTERM);
        runtime.signalWatcher.join();
    }
    if (runtime.feedServer) runtime.feedServer->stop();
}
