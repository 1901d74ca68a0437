// Two runs of the real program on one home with the built-in feed server, while other programs hold the
// port it would like and the port of the home's first run: the second run still reaches its comics.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/SampleFeedHome.h"
#include "platform/foundation/FileSystem.h"
#include "support/HeldPort.h"
#include "support/RealProgram.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program's display, driven as its page drives it: snapshots of the screen, taps on views.
class Display final {
public:
    explicit Display(const std::string& link) {
        std::smatch m;
        const std::regex pattern(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))");
        if (std::regex_search(link, m, pattern)) {
            m_port = std::stoi(m[1]);
            m_token = m[2];
        }
    }
    bool valid() const { return m_port > 0; }

    json snapshot() {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(30, 0);
        auto r = client.Get(("/api/snapshot?token=" + m_token).c_str(), {{"X-Inkshelf-Token", m_token}});
        if (!r || r->status != 200) return json();
        auto parsed = json::parse(r->body, nullptr, false);
        return parsed.is_object() && parsed.contains("snapshot") ? parsed["snapshot"] : json();
    }
    void input(const json& command) {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(30, 0);
        client.Post(("/api/input?token=" + m_token).c_str(), {{"X-Inkshelf-Token", m_token}}, command.dump(),
                    "application/json");
    }
    void tapView(uint64_t id) { input({{"type", "tapView"}, {"view", id}}); }

    // The first shown view (itself and every view above it shown) the predicate accepts, in drawing order.
    static const json* find(const json& view, const std::function<bool(const json&)>& accept) {
        if (!view.is_object() || view.value("hidden", false) || view.value("alpha", 1.0) < 0.01)
            return nullptr;
        if (accept(view)) return &view;
        if (view.contains("subviews"))
            for (const auto& child : view["subviews"])
                if (const json* found = find(child, accept)) return found;
        return nullptr;
    }

private:
    int m_port = 0;
    std::string m_token;
};

bool hasAid(const json& v, const std::string& aid) {
    return v.value("accessibilityIdentifier", "") == aid;
}

bool titled(const json& v, const std::string& title) {
    return v.value("type", "") == "Button" && v.contains("title") && v["title"].is_string() &&
           v["title"].get<std::string>() == title;
}

TEST(RelaunchTest, ASecondRunOnOneHomeOpensAComicsChaptersWhileItsPortsAreHeld) {
    ASSERT_TRUE(fs::exists(RealProgram::binary())) << RealProgram::binary();
    TempHome home;
    HeldPort usual(8080);
    int firstPort = 0;
    {
        RealProgram first({"--home", home.path().string(), "--display-port", "0"}, home.path());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(eventually([&] {
            return first.out().find("Display:") != std::string::npos || !first.running();
        })) << first.err();
        ASSERT_TRUE(first.running()) << first.err();
        auto kept = platform::readFile(SampleFeedHome::portFile(home.path()));
        ASSERT_TRUE(kept);
        firstPort = std::stoi(*kept);
        // The configuration and its website records are stored by the time the first screen asks for tags.
        ASSERT_TRUE(eventually([&] {
            auto log = platform::readFile(home.path() / "Library" / "Logs" / "inkshelf.log");
            return log && log->find("screen: ") != std::string::npos &&
                   fs::exists(home.path() / "Library" / "Application Support" / "dmdb");
        }));
        EXPECT_EQ(first.terminate(), std::optional<int>(0)) << first.err();
    }
    EXPECT_NE(firstPort, 0);

    // Another program takes the port the first run's links name.
    HeldPort taken(firstPort);
    RealProgram second({"--home", home.path().string(), "--display-port", "0"}, home.path());
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(eventually([&] {
        return second.out().find("Display:") != std::string::npos || !second.running();
    })) << second.err();
    Display display(second.out());
    ASSERT_TRUE(display.valid()) << second.out();

    // A person's way to a comic: past the launch ad and the source list that comes up by itself, the Home
    // tab (its one-time hint tapped away), a cover; the detail page then draws the comic's chapters.
    bool chapters = false;
    std::string lastScreen;
    double coverTappedAt = -1e9;
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    while (!chapters && seconds() < 180) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        json screen = display.snapshot();
        if (!screen.is_object()) continue;
        lastScreen = screen.dump().substr(0, 3000);
        const json& window = screen["window"];
        auto find = [&](const std::function<bool(const json&)>& accept) {
            return Display::find(window, accept);
        };
        if (find([](const json& v) {
                return v.value("accessibilityIdentifier", "").rfind("chapter:", 0) == 0;
            })) {
            chapters = true;
            break;
        }
        const json& alerts = screen["alerts"]["visible"];
        if (alerts.is_array() && !alerts.empty()) {
            display.input({{"type", "alertButton"}, {"index", 0}});
            continue;
        }
        if (const json* v =
                find([](const json& v) { return hasAid(v, "launchAdSkip") || hasAid(v, "hintOverlay"); })) {
            display.tapView(v->value("id", uint64_t{0}));
            continue;
        }
        // The detail page is on its way: its chapters come with its document.
        if (find([](const json& v) { return hasAid(v, "detailFavorite"); })) continue;
        if (const json* close = find([](const json& v) { return titled(v, "Close"); })) {
            display.tapView(close->value("id", uint64_t{0}));
            continue;
        }
        const json* home = find([](const json& v) { return titled(v, "Home"); });
        if (home && !home->value("selected", false)) {
            display.tapView(home->value("id", uint64_t{0}));
            continue;
        }
        // One tap on a cover picture, where a person taps it, then time for the page to come.
        if (seconds() - coverTappedAt < 20) continue;
        if (const json* pages = find([](const json& v) { return hasAid(v, "pageMenuPages"); }))
            if (const json* cover = Display::find(*pages, [](const json& v) {
                    return v.value("type", "") == "ImageView" &&
                           v.value("contentMode", "") == "scaleAspectFill";
                })) {
                display.tapView(cover->value("id", uint64_t{0}));
                coverTappedAt = seconds();
            }
    }
    EXPECT_TRUE(chapters) << "the screen: " << lastScreen << "\nstderr: " << second.err();
    EXPECT_NE(second.err().find("is taken"), std::string::npos) << second.err();
    EXPECT_EQ(second.terminate(), std::optional<int>(0)) << second.err();
    auto log = platform::readFile(home.path() / "Library" / "Logs" / "inkshelf.log").value_or("");
    EXPECT_EQ(log.find("Failed to connect"), std::string::npos);
}

} // namespace
