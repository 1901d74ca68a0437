#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listening socket on 127.0.0.1 (port 0: any), standing for another program that holds the port; not
// held when another program holds it already, which is as good.
class HeldPort final {
public:
    explicit HeldPort(int port = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // As servers do: a port whose last connections are still closing can be listened on again.
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 4) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~HeldPort() { release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool held() const { return m_fd >= 0; }
    int port() const { return m_port; }
    // The port is free again (for a test that wants a port nobody holds).
    int release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return m_port;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};
