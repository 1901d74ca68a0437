#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 with an ephemeral port, serving in its own thread:
//   /echo          the request's headers as a JSON object (lowercase names), plus "query"
//   /bytes?n=N     N bytes of 'x'
//   /status/404    a 404 with a body
//   /stall         answers only once releaseStalled() is called after it arrived
//   /redirect?to=L a 302 to L;  /loop redirects to itself
//   /gzip          fixed bytes sent with "Content-Encoding: gzip"
//   /port          the client's source port (tells whether a connection was reused)
// Every request's path is recorded before it is handled.
class LoopbackServer {
public:
    LoopbackServer() {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        m_server.set_keep_alive_max_count(1000);
        // stop() waits for connections idling in keep-alive; the client pools them, so keep the wait short.
        m_server.set_keep_alive_timeout(1);
        m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [name, value] : req.headers) {
                std::string lowered;
                for (char c : name)
                    lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                headers[lowered] = value;
            }
            headers["query"] = req.get_param_value("id");
            res.set_content(headers.dump(), "application/json");
        });
        m_server.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'),
                            "application/octet-stream");
        });
        m_server.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        m_server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            const uint64_t releasesAtEntry = m_releases;
            m_released.wait(lock, [&] { return m_releases != releasesAtEntry; });
            res.set_content("late", "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("to"));
        });
        m_server.Get("/loop",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        m_server.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipBytes(), "application/json");
        });
        m_server.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only works on a running server, so do not hand it out before then.
        while (!m_server.is_running())
            std::this_thread::yield();
    }

    ~LoopbackServer() {
        releaseStalled();
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    void clearPaths() {
        std::lock_guard lock(m_mutex);
        m_paths.clear();
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    size_t count(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        return std::count(m_paths.begin(), m_paths.end(), path);
    }

    // Lets every /stall request that has arrived so far answer; later ones stall again.
    void releaseStalled() {
        {
            std::lock_guard lock(m_mutex);
            ++m_releases;
        }
        m_released.notify_all();
    }

    // "{}" gzip-compressed: what matters is that the bytes arrive untouched.
    static std::string gzipBytes() {
        return std::string(
            "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\xae\x05\x00\x43\xbf\xa6\xa3\x02\x00\x00\x00", 22);
    }

private:
    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    uint64_t m_releases = 0;
    std::vector<std::string> m_paths;
};
