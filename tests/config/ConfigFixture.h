/*
 * Shared fixture for the configuration tests, built from a hook recorder and a base test. The
 * recorder stands in for the launch services and keeps each call as a line of text. The base test
 * gives each test a fresh temporary home and resets configuration state, locale and image-loader
 * headers. The recorder installs itself on construction and removes itself on destruction, so it
 * lives exactly as long as the fixture, and tests compare its lines or count them by prefix.
 * relaunch clears only in-memory state, so a test can check what a later launch reads back from
 * preferences and files.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/PlatformLaunchServices.h"
#include "Classes/App/StaticParameters.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageLoader.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"

namespace configtest {

// Every call the configuration makes into the index, tag-list and launch parts, in order; the other
// launch services stay the platform's.
class HookRecorder final {
public:
    HookRecorder() { AppDelegate::setLaunchServices(m_services); }
    // Uninstalling keeps the app from calling into a recorder that no longer exists.
    ~HookRecorder() { AppDelegate::setLaunchServices(nullptr); }
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // rfind(prefix, 0) == 0 tests whether a line starts with the prefix. So "requestJsonByJlink"
    // matches each "requestJsonByJlink <link>" line, and each match adds one.
    size_t count(const std::string& prefix) const {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& c : m_calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    // isCrashSafeMode reads this on every call, so a test may change it between fetches.
    bool crashSafe = false;
    // The index update throws instead of recording.
    bool updateIndexStoreThrows = false;

private:
    class Services final : public PlatformLaunchServices {
    public:
        explicit Services(HookRecorder& recorder) : m_recorder(recorder) {}
        void updateIndexStore(const std::optional<std::string>& w) override {
            // It throws before recording, so a throwing update leaves no "updateIndexStore" line.
            if (m_recorder.updateIndexStoreThrows) throw std::runtime_error("disk");
            m_recorder.add("updateIndexStore " + text(w));
        }
        void requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                    const std::optional<std::string>& w) override {
            m_recorder.add("requestIndexsJsonByLan " + text(lan) + " " + text(w));
        }
        void requestComicTagsJson() override { m_recorder.add("requestComicTagsJson"); }
        void requestJsonByJlink(const std::optional<std::string>& l) override {
            m_recorder.add("requestJsonByJlink " + text(l));
        }
        bool isCrashSafeMode() override { return m_recorder.crashSafe; }
        void setUpdateCheckBusy(bool busy) override { m_recorder.add(busy ? "busy YES" : "busy NO"); }

    private:
        HookRecorder& m_recorder;
    };

    // "(nil)" marks an absent argument, so it stays distinct from an empty string in the recorded
    // lines.
    static std::string text(const std::optional<std::string>& v) { return v ? *v : "(nil)"; }
    void add(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // The lock makes every append and read of m_calls take turns, whatever thread calls in.
    // calls() returns a copy made under the lock.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    // It is declared after m_mutex and m_calls, so both exist before Services holds a reference to
    // the recorder.
    std::shared_ptr<Services> m_services = std::make_shared<Services>(*this);
};

// A fresh home, preferences, configuration state, locale ("en", region "US"), image-loader headers and
// hook recorder for each test; the HTTP client is the test's to choose.
class ConfigTest : public ::testing::Test {
protected:
    // Clearing both default headers means header() sees only what the configuration sets during
    // the test.
    void SetUp() override {
        home = std::make_unique<TempHome>();
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        setLocale({"en"}, "US");
        platform::ui::ImageLoader::shared().reset();
        platform::ui::ImageLoader::shared().setDefaultHeader("Referer", std::nullopt);
        platform::ui::ImageLoader::shared().setDefaultHeader("User-Agent", std::nullopt);
    }
    // Draining runs any queued completions before the version override and process state are reset
    // and the home is removed.
    void TearDown() override {
        platform::RunLoop::main().drain();
        AppEntrance::setApplicationShortVersion(std::nullopt);
        ProcessState::reset();
        home.reset();
    }

    static void setLocale(std::vector<std::string> languages, std::string region) {
        // Both overrides are set, so the app's locale helper and platform::Locale agree.
        Common::setLocaleOverride(languages, region);
        platform::Locale::setOverride(languages, region);
    }

    // A new process: the in-memory copies and flags go, the preferences and files stay.
    static void relaunch() {
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
    }

    // Returns the value of the first default header with this name, or nullopt when none is set.
    static std::optional<std::string> header(const std::string& name) {
        for (const auto& [key, value] : platform::ui::ImageLoader::shared().defaultHeaders())
            if (key == name) return value;
        return std::nullopt;
    }

    std::unique_ptr<TempHome> home;
    HookRecorder hooks;
};

} // namespace configtest
