#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/display/DisplayServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLoader.h"
#include "support/TempHome.h"

namespace displaytest {

using namespace platform::ui;
using namespace platform::display;

struct Reply {
    int status = 0; // 0: no answer at all (refused, reset)
    std::string body;
    std::string contentType;
    std::string contentEncoding; // as sent: the client has already decoded the body
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// A fresh screen, sandbox and display server per test. Requests go out from another thread while this
// (main) thread pumps the run loop, as the process's own loop would.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        ImageLoader::shared().reset();
    }
    void TearDown() override {
        server.stop();
        platform::RunLoop::main().drain();
        Application::shared().reset();
    }

    void startServer() {
        auto started = server.start(0);
        ASSERT_TRUE(started) << started.error;
    }

    // Runs fn on another thread while this one pumps the main loop (or only waits, without pump), and
    // returns what fn returned.
    template <class F> auto whilePumping(F fn, bool pump = true) {
        auto future = std::async(std::launch::async, std::move(fn));
        if (pump)
            platform::RunLoop::main().runUntil(
                [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60);
        return future.get();
    }

    static Reply replyOf(const httplib::Result& r) {
        Reply reply;
        if (r)
            reply = {r->status, r->body, r->get_header_value("Content-Type"),
                     r->get_header_value("Content-Encoding")};
        return reply;
    }

    // Sends a request and pumps the main loop until it is answered.
    Reply request(const std::string& method, const std::string& path, const std::string& body = {},
                  httplib::Headers headers = {}, bool pump = true) {
        uint16_t port = server.port();
        return whilePumping(
            [=] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                return replyOf(method == "POST" ? client.Post(path.c_str(), headers, body, "application/json")
                                                : client.Get(path.c_str(), headers));
            },
            pump);
    }

    std::string withToken(const std::string& path) const {
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + server.token();
    }
    Reply get(const std::string& path) { return request("GET", withToken(path)); }
    Reply input(const nlohmann::json& command) {
        return request("POST", withToken("/api/input"), command.dump());
    }

    TempHome home;
    DisplayServer server;
};

// The view with that accessibility identifier in a snapshot, and its frame in window coordinates
// (frames summed down the tree, less each scroll view's bounds origin), as the page computes it.
struct Found {
    nlohmann::json view;
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
};

inline std::optional<Found> findInSnapshot(const nlohmann::json& node, const std::string& key,
                                           const std::string& value, double ox = 0, double oy = 0) {
    if (!node.is_object()) return std::nullopt;
    const auto& f = node["frame"];
    double x = ox + f[0].get<double>(), y = oy + f[1].get<double>();
    if (node.contains(key) && node[key] == value)
        return Found{node, x, y, f[2].get<double>(), f[3].get<double>()};
    double bx = 0, by = 0;
    if (node.contains("boundsOrigin")) {
        bx = node["boundsOrigin"][0].get<double>();
        by = node["boundsOrigin"][1].get<double>();
    }
    if (node.contains("subviews"))
        for (const auto& s : node["subviews"])
            if (auto hit = findInSnapshot(s, key, value, x - bx, y - by)) return hit;
    return std::nullopt;
}

} // namespace displaytest
