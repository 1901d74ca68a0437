#include "platform/display/DisplayHttpServer.h"

#include "platform/foundation/ServerConnection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::display {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is read (and what it sends thrown away) after its answer, so that
// closing it does not reset the connection before the client has read why.
constexpr std::chrono::seconds kDrainTime{2};
constexpr size_t kMaxDrained = 256 * 1024;

using platform::server::closeSocket;
using platform::server::ConnectionStream;

// The library's own queue: it only hands each new connection to the head reader, which does not block,
// so that runs on the accepting thread.
class HandOver final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

} // namespace

// One thread per request being answered, started when every thread is busy, up to a bound; past it
// requests wait their turn. Threads stay for later requests until shutdown.
class DisplayHttpServer::Workers final {
public:
    explicit Workers(size_t max) : m_max(max) {}
    ~Workers() { shutdown(); }

    // False once shut down: the job was not taken.
    bool enqueue(std::function<void()> fn) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return false;
            m_jobs.push_back(std::move(fn));
            if (m_idle < m_jobs.size() && m_threads.size() < m_max)
                m_threads.emplace_back([this] { work(); });
        }
        m_wake.notify_one();
        return true;
    }

    void shutdown() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }

private:
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            // Requests already taken are still answered on shutdown.
            if (m_jobs.empty()) return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

// Reads every connection that waits for a request until its head is whole, on one thread with poll.
class DisplayHttpServer::HeadReader final {
public:
    // Takes a connection whose head is whole and may be answered; false when it was not taken.
    using Dispatch = std::function<bool(socket_t, std::string, size_t)>;

    HeadReader(const std::string& token, HeadLimits limits, Dispatch dispatch)
        : m_token(token), m_limits(limits), m_dispatch(std::move(dispatch)),
          m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~HeadReader() {
        stop();
        if (m_wake >= 0) ::close(m_wake);
    }

    // idle: how long a connection may wait for a request to begin.
    bool start(std::chrono::milliseconds idle) {
        if (m_wake < 0) return false;
        m_idle = idle;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // Closes every connection it holds; later ones are closed as they come.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard lock(m_mutex);
        for (auto& c : m_incoming)
            closeSocket(c.sock);
        m_incoming.clear();
        for (auto& c : m_waiting)
            closeSocket(c.sock);
        m_waiting.clear();
    }

    // A connection ready for a request; `bytes` is what has already arrived of it.
    void adopt(socket_t sock, std::string bytes, size_t served) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                m_incoming.push_back({sock, std::move(bytes), served});
                sock = INVALID_SOCKET;
            }
        }
        if (sock != INVALID_SOCKET)
            closeSocket(sock);
        else
            wake();
    }

private:
    struct Incoming {
        socket_t sock;
        std::string bytes;
        size_t served;
    };
    enum class State { Reading, Draining, Whole, Closing };
    struct Connection {
        socket_t sock;
        std::string bytes;
        size_t served;
        Clock::time_point since;
        RequestHeadScan scan;
        State state = State::Reading;
        size_t drained = 0;
        Clock::time_point drainBy{};
    };

    void wake() {
        const uint64_t one = 1;
        if (m_wake >= 0) (void)!::write(m_wake, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            std::vector<Incoming> incoming;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return;
                incoming.swap(m_incoming);
            }
            auto now = Clock::now();
            for (auto& in : incoming)
                take(std::move(in), now);
            sweep();

            fds.assign(1, pollfd{m_wake, POLLIN, 0});
            for (const auto& c : m_waiting)
                fds.push_back(pollfd{c.sock, POLLIN, 0});
            int r;
            do {
                r = ::poll(fds.data(), fds.size(), timeoutMs(Clock::now()));
            } while (r < 0 && errno == EINTR);
            if (fds[0].revents & POLLIN) {
                uint64_t count;
                (void)!::read(m_wake, &count, sizeof count);
            }
            now = Clock::now();
            for (size_t i = 0; i < m_waiting.size(); ++i) {
                if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                receive(m_waiting[i], now);
            }
            for (auto& c : m_waiting)
                enforceDeadlines(c, now);
            sweep();
        }
    }

    void take(Incoming in, Clock::time_point now) {
        if (m_waiting.size() >= m_limits.maxWaiting) {
            auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(),
                                           [](const auto& a, const auto& b) { return a.since < b.since; });
            closeSocket(oldest->sock);
            m_waiting.erase(oldest);
        }
        m_waiting.push_back(
            Connection{in.sock, std::move(in.bytes), in.served, now, RequestHeadScan(m_token, m_limits)});
        // A request that came right behind the last one may be here whole already.
        if (!m_waiting.back().bytes.empty()) examine(m_waiting.back(), now);
    }

    void receive(Connection& c, Clock::time_point now) {
        char buffer[16 * 1024];
        ssize_t n;
        do {
            n = ::recv(c.sock, buffer, sizeof buffer, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            c.state = State::Closing;
            return;
        }
        if (n < 0) return;
        if (c.state == State::Draining) {
            c.drained += static_cast<size_t>(n);
            if (c.drained > kMaxDrained) c.state = State::Closing;
            return;
        }
        c.bytes.append(buffer, static_cast<size_t>(n));
        examine(c, now);
    }

    // Looks at what arrived: the request line's token decides at once when it is wrong; the head's end
    // decides whether the request may be answered.
    void examine(Connection& c, Clock::time_point now) {
        if (c.state != State::Reading) return;
        switch (c.scan.examine(c.bytes)) {
        case RequestHeadScan::Outcome::Reading:
            break;
        case RequestHeadScan::Outcome::Whole:
            c.state = State::Whole;
            break;
        case RequestHeadScan::Outcome::Refused:
            refuse(c, c.scan.refusal(), now);
            break;
        }
    }

    // Answers why, closes the sending side, and reads on (throwing it away) for a while, so the client
    // reads the answer instead of a reset.
    void refuse(Connection& c, int status, Clock::time_point now) {
        const std::string answer = refusalAnswer(status);
        (void)::send(c.sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(c.sock, SHUT_WR);
        c.state = State::Draining;
        c.drainBy = now + kDrainTime;
        std::string().swap(c.bytes);
    }

    Clock::time_point headBy(const Connection& c) const { return c.since + m_limits.timeout; }
    Clock::time_point idleBy(const Connection& c) const { return c.since + m_idle; }

    void enforceDeadlines(Connection& c, Clock::time_point now) {
        if (c.state == State::Reading) {
            // Nothing at all yet: a connection kept for a request that never came, closed quietly.
            if (c.bytes.empty() && (now >= idleBy(c) || now >= headBy(c)))
                c.state = State::Closing;
            else if (now >= headBy(c))
                refuse(c, 408, now);
        } else if (c.state == State::Draining && now >= c.drainBy) {
            c.state = State::Closing;
        }
    }

    int timeoutMs(Clock::time_point now) const {
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point t) {
            if (!next || t < *next) next = t;
        };
        for (const auto& c : m_waiting) {
            if (c.state == State::Reading) {
                consider(headBy(c));
                if (c.bytes.empty()) consider(idleBy(c));
            } else if (c.state == State::Draining) {
                consider(c.drainBy);
            }
        }
        if (!next) return -1;
        if (*next <= now) return 0;
        // Rounded up, so the wake comes at or after the deadline rather than just before it.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
    }

    // Hands whole heads on and closes what is finished.
    void sweep() {
        auto done = std::remove_if(m_waiting.begin(), m_waiting.end(), [this](Connection& c) {
            if (c.state == State::Whole) {
                if (!m_dispatch(c.sock, std::move(c.bytes), c.served)) closeSocket(c.sock);
                return true;
            }
            if (c.state == State::Closing) {
                ::close(c.sock);
                return true;
            }
            return false;
        });
        m_waiting.erase(done, m_waiting.end());
    }

    const std::string& m_token;
    const HeadLimits m_limits;
    std::chrono::milliseconds m_idle{1000}; // set before the thread starts
    const Dispatch m_dispatch;
    const int m_wake;
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_stopping = false;           // under m_mutex
    std::vector<Incoming> m_incoming;  // under m_mutex
    std::vector<Connection> m_waiting; // reader thread only (and stop() once it has ended)
};

DisplayHttpServer::DisplayHttpServer(std::string token, HeadLimits limits, size_t maxWorkers)
    : m_token(std::move(token)), m_workers(std::make_unique<Workers>(maxWorkers)) {
    new_task_queue = [] { return new HandOver; };
    m_reader = std::make_unique<HeadReader>(
        m_token, limits, [this](socket_t sock, std::string bytes, size_t served) {
            return m_workers->enqueue([this, sock, bytes = std::move(bytes), served]() mutable {
                answer(sock, std::move(bytes), served);
            });
        });
}

DisplayHttpServer::~DisplayHttpServer() {
    m_reader->stop();
    m_workers->shutdown();
}

bool DisplayHttpServer::serve() {
    if (!m_reader->start(std::chrono::seconds(keep_alive_timeout_sec_))) return false;
    // The library listens with a backlog of 5: a burst of connections past it has the kernel drop new
    // ones, the page's among them, which then wait a second or more to try again. Listening again on the
    // bound socket only widens the queue.
    ::listen(svr_sock_, SOMAXCONN);
    const bool ok = listen_after_bind();
    // The library's loop has ended: no connection comes any more. Waiting ones are closed; requests
    // being answered finish, and their connections close instead of going back to the reader.
    m_reader->stop();
    m_workers->shutdown();
    return ok;
}

bool DisplayHttpServer::carriesToken(const httplib::Request& req) const {
    TokenTally tally(m_token);
    for (auto [it, end] = req.params.equal_range("token"); it != end; ++it)
        tally.see(it->second);
    for (auto [it, end] = req.headers.equal_range(kTokenHeader); it != end; ++it)
        tally.see(it->second);
    return tally.right();
}

bool DisplayHttpServer::process_and_close_socket(socket_t sock) {
    m_reader->adopt(sock, {}, 0);
    return true;
}

void DisplayHttpServer::answer(socket_t sock, std::string bytes, size_t served) {
    ConnectionStream stream(sock, std::move(bytes),
                            {read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_});
    const bool last = served + 1 >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    bool closedByClient = false;
    // The page is on this machine: answers go whole. The library would compress a text or JSON answer
    // with brotli at its highest quality whenever the browser accepts it, which took longer than the
    // snapshot itself and made every step of the page wait on it.
    const bool ok = process_request(stream, last, closedByClient,
                                    [](httplib::Request& req) { req.headers.erase("Accept-Encoding"); });
    if (ok && !closedByClient && !last && svr_sock_ != INVALID_SOCKET)
        m_reader->adopt(sock, stream.rest(), served + 1);
    else
        closeSocket(sock);
}

} // namespace platform::display
