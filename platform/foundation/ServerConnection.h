#pragma once

// A server's connection as cpp-httplib's Stream, for servers that run each connection's requests
// themselves (the display reads heads on a thread of its own; the feed server ends idle connections
// when it stops). Header only: the layers that include it link cpp-httplib.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <httplib.h>

namespace platform::server {

inline void closeSocket(socket_t sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// Waits up to the timeout for the socket to be ready for `events`; a hang-up or error counts as ready.
inline bool waitFor(socket_t sock, short events, time_t sec, time_t usec) {
    pollfd p{sock, events, 0};
    const int ms = static_cast<int>(sec * 1000 + usec / 1000);
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

inline void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

// A connection: the bytes already read from it first (none, or a head a reader took), then the socket,
// each read and write waiting at most the server's timeouts.
class ConnectionStream final : public httplib::Stream {
public:
    struct Timeouts {
        time_t readSec, readUsec, writeSec, writeUsec;
    };
    ConnectionStream(socket_t sock, std::string buffered, Timeouts t)
        : m_sock(sock), m_buffered(std::move(buffered)), m_t(t) {}

    bool is_readable() const override {
        return m_at < m_buffered.size() || waitFor(m_sock, POLLIN, m_t.readSec, m_t.readUsec);
    }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, m_t.writeSec, m_t.writeUsec); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_at < m_buffered.size()) {
            const size_t n = std::min(size, m_buffered.size() - m_at);
            std::memcpy(ptr, m_buffered.data() + m_at, n);
            m_at += n;
            return static_cast<ssize_t>(n);
        }
        if (!waitFor(m_sock, POLLIN, m_t.readSec, m_t.readUsec)) return -1;
        ssize_t r;
        do {
            r = ::recv(m_sock, ptr, size, 0);
        } while (r < 0 && errno == EINTR);
        return r;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t r;
        do {
            r = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        return r;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    socket_t socket() const override { return m_sock; }

    // What was read ahead that the request did not take: the start of the next one.
    std::string rest() const { return m_buffered.substr(m_at); }

private:
    socket_t m_sock;
    std::string m_buffered;
    size_t m_at = 0;
    Timeouts m_t;
};

} // namespace platform::server
