#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class OperationQueue;
}

// The size estimate of a download selection: every chapter's page list fetched (at most 20 at a time,
// synchronous GETs with the feed Referer off the main thread), cached, and its pages counted. Only a
// 2xx answer that inflates and parses into a page list replaces the cached list, so an error page never
// replaces the list that the enqueue and a later deletion read. Progress after each chapter and the one
// completion run on the main queue.
class DownloadSizeEstimate final : public std::enable_shared_from_this<DownloadSizeEstimate> {
public:
    static constexpr int kMaxConcurrentOperations = 20;
    // Megabytes a page is taken to need.
    static constexpr double kMiBPerPage = 0.2;

    struct Chapter {
        int64_t index = 0;               // "chs" index
        std::optional<std::string> link; // page-list link; none: nothing to fetch
    };
    struct Outcome {
        int64_t pageTotal = 0;
        std::vector<int64_t> selection; // the chapters asked for, as they were when the estimate began
    };
    using Progress = std::function<void(int64_t finished, int64_t total)>;
    using Completion = std::function<void(const Outcome&)>;

    // Starts at once; the estimate keeps itself alive until its completion has run.
    static std::shared_ptr<DownloadSizeEstimate> start(std::vector<Chapter> chapters, std::string referer,
                                                       Progress progress, Completion completion);

    // Size in MiB of a page total.
    static double sizeMiB(int64_t pageTotal) { return static_cast<double>(pageTotal) * kMiBPerPage; }
    // Fetches one page list as an estimate operation does: the page count when a list arrived, else none.
    static std::optional<int64_t> fetchPageCount(const std::string& link, const std::string& referer);

    DownloadSizeEstimate() = default;
    ~DownloadSizeEstimate();

private:
    void operationFinished();

    std::vector<Chapter> m_chapters;
    std::string m_referer;
    Progress m_progress;
    Completion m_completion;
    std::atomic<int64_t> m_pageTotal{0};
    int64_t m_finished = 0; // main thread
    std::shared_ptr<platform::OperationQueue> m_queue;
    std::shared_ptr<DownloadSizeEstimate> m_self; // held until the completion ran
};
