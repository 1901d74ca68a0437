/*
 * Runs the download-size estimate. start copies the chapters and callbacks into a self-owning
 * estimate and queues one fetch operation per chapter; each operation adds its page count to an
 * atomic total, then reports on the main thread. operationFinished counts finished chapters there
 * and, on the last, schedules the completion, which drops the self-reference so the estimate and
 * its queue can go.
 */
#include "Classes/Detail/DownloadSizeEstimate.h"

#include "Classes/App/Common.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"

DownloadSizeEstimate::~DownloadSizeEstimate() = default;

std::optional<int64_t> DownloadSizeEstimate::fetchPageCount(const std::string& link,
                                                            const std::string& referer) {
    const platform::HttpResponse response =
        platform::HttpClient::shared()->get(Common::urlRequestWithRefer(referer, link));
    // A non-2xx answer, a body that does not inflate, or one with no page array gives no count and
    // leaves the cached list as it was.
    if (!response.ok()) return std::nullopt;
    auto inflated = platform::inflate(response.body);
    if (!inflated) return std::nullopt;
    ChapterJson pages(*inflated);
    if (!pages.pageArray()) return std::nullopt;
    if (auto path = ComicFileManager::getjsonSavedPath(link)) {
        // Written without a durability sync; a failed write is only logged, and the count is still
        // returned.
        if (auto written =
                platform::writeFileAtomically(*path, response.body, platform::Durability::Unsynced);
            !written)
            platform::log("page list of %s not cached: %s", link.c_str(), written.error.c_str());
    }
    return pages.countOfPages();
}

std::shared_ptr<DownloadSizeEstimate> DownloadSizeEstimate::start(std::vector<Chapter> chapters,
                                                                  std::string referer, Progress progress,
                                                                  Completion completion) {
    auto estimate = std::make_shared<DownloadSizeEstimate>();
    estimate->m_chapters = std::move(chapters);
    estimate->m_referer = std::move(referer);
    estimate->m_progress = std::move(progress);
    estimate->m_completion = std::move(completion);
    estimate->m_self = estimate;
    // With no chapters the completion still runs later on the main queue, with a zero total and
    // empty selection, so it never runs before start returns.
    if (estimate->m_chapters.empty()) {
        platform::dispatchMain([estimate] {
            Outcome outcome;
            if (estimate->m_completion) estimate->m_completion(outcome);
            estimate->m_self.reset();
        });
        return estimate;
    }
    estimate->m_queue = std::make_shared<platform::OperationQueue>("com.inkshelf.detail.estimate");
    estimate->m_queue->setMaxConcurrentOperationCount(kMaxConcurrentOperations);
    for (const Chapter& chapter : estimate->m_chapters) {
        // Operations hold the estimate weakly while m_self keeps it alive; a chapter without a
        // link still finishes, so the finished count can reach the total.
        std::weak_ptr<DownloadSizeEstimate> weak = estimate;
        estimate->m_queue->addOperation([weak, link = chapter.link, referer = estimate->m_referer] {
            if (link) {
                if (auto count = fetchPageCount(*link, referer))
                    if (auto self = weak.lock()) self->m_pageTotal += *count;
            }
            // Progress runs with the operation, on the main queue, so the bar follows each chapter.
            platform::DispatchQueue::main()->sync([weak] {
                if (auto self = weak.lock()) self->operationFinished();
            });
        });
    }
    return estimate;
}

void DownloadSizeEstimate::operationFinished() {
    ++m_finished;
    const auto total = static_cast<int64_t>(m_chapters.size());
    if (m_progress) m_progress(m_finished, total);
    if (m_finished != total) return;
    Outcome outcome;
    // Reading the total here is complete, because each operation adds its count before its
    // synchronous call to main.
    outcome.pageTotal = m_pageTotal.load();
    for (const Chapter& chapter : m_chapters)
        outcome.selection.push_back(chapter.index);
    // The completion runs once the last operation has returned, so the queue can be released from here.
    auto self = m_self;
    platform::dispatchMain([self, outcome] {
        if (self->m_completion) self->m_completion(outcome);
        self->m_completion = nullptr;
        self->m_progress = nullptr;
        self->m_self.reset();
    });
}
