#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/AppHooks.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageLoader.h"
#include "support/TempHome.h"

namespace configtest {

// Every call the configuration makes into the index, tag-list and launch parts, in order.
class HookRecorder final {
public:
    HookRecorder() {
        AppHooks::updateIndexStore = [this](const std::optional<std::string>& w) {
            add("updateIndexStore " + text(w));
        };
        AppHooks::requestIndexsJsonByLan = [this](const std::optional<std::string>& lan,
                                                  const std::optional<std::string>& w) {
            add("requestIndexsJsonByLan " + text(lan) + " " + text(w));
        };
        AppHooks::requestComicTagsJson = [this] { add("requestComicTagsJson"); };
        AppHooks::requestJsonByJlink = [this](const std::optional<std::string>& l) {
            add("requestJsonByJlink " + text(l));
        };
        AppHooks::isCrashSafeMode = [this] { return crashSafe; };
        AppHooks::setUpdateCheckBusy = [this](bool busy) { add(busy ? "busy YES" : "busy NO"); };
    }
    ~HookRecorder() { AppHooks::reset(); }
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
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

    bool crashSafe = false;

private:
    static std::string text(const std::optional<std::string>& v) { return v ? *v : "(nil)"; }
    void add(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A fresh home, preferences, configuration state, locale ("en", region "US"), image-loader headers and
// hook recorder for each test; the HTTP client is the test's to choose.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        setLocale({"en"}, "US");
        platform::ui::ImageLoader::shared().reset();
        platform::ui::ImageLoader::shared().setDefaultHeader("Referer", std::nullopt);
        platform::ui::ImageLoader::shared().setDefaultHeader("User-Agent", std::nullopt);
    }
    void TearDown() override {
        platform::RunLoop::main().drain();
        platform::HttpClient::setShared(nullptr);
        platform::MirrorSettings::setAllBaseUrls(std::nullopt);
        Common::setLocaleOverride(std::nullopt, std::nullopt);
        platform::Locale::setOverride(std::nullopt, std::nullopt);
        AppEntrance::setApplicationShortVersion(std::nullopt);
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        home.reset();
    }

    static void setLocale(std::vector<std::string> languages, std::string region) {
        Common::setLocaleOverride(languages, region);
        platform::Locale::setOverride(languages, region);
    }

    // A new process: the in-memory copies and flags go, the preferences and files stay.
    static void relaunch() {
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
    }

    static std::optional<std::string> header(const std::string& name) {
        for (const auto& [key, value] : platform::ui::ImageLoader::shared().defaultHeaders())
            if (key == name) return value;
        return std::nullopt;
    }

    std::unique_ptr<TempHome> home;
    HookRecorder hooks;
};

} // namespace configtest
