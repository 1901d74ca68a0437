#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// What a background fetch reports to the system when it ends.
enum class BackgroundFetchResult { NewData, NoData, Failed };

const char* backgroundFetchResultName(BackgroundFetchResult result);

// Stand-in for the system's background fetch. The application sets the minimum interval and registers
// the handler the system calls for a fetch; a test (or a front end) plays the system with performFetch(),
// which hands the application a completion handler. Every completion handler the system hands out must
// be called once: the stand-in records each result and logs a handler called a second time. Safe from
// any thread; the application's handler runs on the thread that calls performFetch().
class BackgroundFetch final {
public:
    using CompletionHandler = std::function<void(BackgroundFetchResult)>;
    using FetchHandler = std::function<void(CompletionHandler)>;

    // The platform's default: no background fetch.
    static constexpr double kMinimumIntervalNever = -1;

    static BackgroundFetch& shared();

    void setMinimumBackgroundFetchInterval(double seconds);
    double minimumBackgroundFetchInterval() const;

    void setFetchHandler(FetchHandler handler);
    // The system starts a fetch: a new completion handler goes to the registered fetch handler. Returns
    // the fetch's number (from 1), or nothing when no handler is registered.
    std::optional<uint64_t> performFetch();

    // Results reported so far, in the order the handlers were called.
    std::vector<BackgroundFetchResult> results() const;
    // Handlers handed out and not called yet.
    size_t pendingCount() const;
    // Handlers called more than once (a fault of the caller).
    size_t repeatedCompletions() const;

    // Back to the state of a new process.
    void reset();

    static constexpr const char* kCompletedLogFormat = "background fetch %d completed: %@";

private:
    BackgroundFetch() = default;
    void complete(uint64_t fetch, BackgroundFetchResult result);

    mutable std::mutex m_mutex;
    double m_minimumInterval = kMinimumIntervalNever;
    FetchHandler m_handler;
    uint64_t m_nextFetch = 1;
    std::vector<uint64_t> m_pending;
    std::vector<BackgroundFetchResult> m_results;
    size_t m_repeated = 0;
};

} // namespace platform
