#pragma once

#include <atomic>
#include <string>

#include "platform/foundation/OperationQueue.h"

// An operation queue for one chapter's page requests, with a flag set when the chapter is abandoned;
// the completion work of requests still running reads it and drops its result. Completion work that read
// the flag before it was set carries on as for a chapter still wanted.
class TagedOperationQueue final : public platform::OperationQueue {
public:
    explicit TagedOperationQueue(std::string name = {}) : platform::OperationQueue(std::move(name)) {}

    // Set and read from different threads.
    bool canceled() const { return m_canceled.load(); }
    void setCanceled(bool canceled) { m_canceled.store(canceled); }

private:
    std::atomic<bool> m_canceled{false};
};
