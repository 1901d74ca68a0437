#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::display {

// The outcome of DisplayServer::start: the link to open, or why there is none.
struct DisplayStartResult {
    std::optional<std::string> link; // http://127.0.0.1:PORT/?token=...
    std::string error;
    explicit operator bool() const { return link.has_value(); }
};

// Draws the key window in a browser on this machine and takes a person's input back. It listens on
// 127.0.0.1 only and answers nothing without the token of its link, so only whoever started the process
// can see or drive it. Requests run on the server's threads; every touch of the screens (snapshots and
// input) is posted to the main run loop and waited for, so the main thread must be pumping.
//
//   GET  /?token=T                the page (resources/display)
//   GET  /api/snapshot?after=V    {"clock", "inputs", "version", "snapshot"}; waits a while for a version
//                                 other than V
//   POST /api/input               a DisplayInput command; answers {"handled", "clock", "inputs", "version",
//                                 "snapshot"}, or 503 {"error", "input"} when the main thread did not take
//                                 it in time (see setMainThreadTimeout)
//   GET  /api/image?view=ID       the bitmap a view shows, as PNG (&slot=background: a button's background)
//   GET  /api/file?path=P         a file inside the sandbox home, nothing outside it
//
// The token goes in the query (token=) or the X-Inkshelf-Token header; every token a request carries
// must be the right one. A request line with a wrong token is refused as soon as it arrives, before its
// headers; one without a token must bring it in its headers, and every head must be whole within
// setHeadTimeout. Connections waiting for a head hold no request worker (see DisplayHttpServer.h), so
// clients that open connections and trickle bytes do not keep the page waiting. A request must also
// name the display itself as its Host (127.0.0.1:PORT or localhost:PORT) and carry no Origin but the
// display's own, so a page of another site reaching the port through a name that resolves here gets
// nothing.
class DisplayServer final {
public:
    DisplayServer();
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port the system picks) and serves the page's files from
    // resourceFolder (empty: defaultResourceFolder()). A fresh random token is made for each start.
    DisplayStartResult start(uint16_t port, std::filesystem::path resourceFolder = {});
    // Closes the port and answers requests still waiting for the main thread. Safe on the main thread.
    void stop();

    bool isRunning() const;
    // Empty while stopped.
    std::string link() const;
    uint16_t port() const;
    std::string token() const;

    // How long a request waits for the main thread before it answers 503 (default 10 s), and how long a
    // snapshot request waits for a change (default 20 s). Input answered 503 still reaches the application
    // once its main thread runs again, in the order it was sent, as touches do on a device that hung. Each
    // input is numbered as it arrives, and its 503 names its number ("input"); every answer says up to
    // which number the inputs have been taken ("inputs"), and an input taken late makes a new version even
    // when the screen stays as it was, so a page knows which snapshot first shows a refused input's
    // outcome. A request the main thread has begun to answer is waited for to its end.
    void setMainThreadTimeout(double seconds);
    void setChangeWait(double seconds);
    // How long a client has for a request's head (request line and headers) from when its connection is
    // ready for one (default 5 s); past it the connection is answered 408 and closed. From the next start.
    void setHeadTimeout(double seconds);

    // resources/display, found as every bundled resource is (platform/foundation/Resources.h).
    static std::filesystem::path defaultResourceFolder();

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace platform::display
