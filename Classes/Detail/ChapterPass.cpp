#include "Classes/Detail/ChapterPass.h"

#include <algorithm>

ChapterPass::ChapterPass(int64_t queued, int64_t obtained, int64_t pageCount)
    : m_queued(std::max<int64_t>(0, queued)), m_obtained(std::max<int64_t>(0, obtained)),
      m_pageCount(std::max<int64_t>(0, pageCount)) {}

void ChapterPass::moveTo(State state) {
    // A pause after a newer pass took over, or anything after the end, changes nothing.
    if (m_state == State::Finished || state <= m_state) return;
    m_state = state;
}

void ChapterPass::requestEnded(bool writing) {
    ++m_ended;
    if (writing) ++m_writesPending;
}

int64_t ChapterPass::writeEnded(bool written) {
    if (m_writesPending > 0) --m_writesPending;
    if (written && countsPages()) m_obtained = std::min(m_obtained + 1, m_pageCount);
    return m_obtained;
}

std::optional<ChapterPass::Ending> ChapterPass::finishIfDone() {
    if (m_state == State::Finished || !isDone()) return std::nullopt;
    const bool record = m_state == State::Running || m_state == State::Cancelled;
    m_state = State::Finished;
    return record ? Ending::Record : Ending::Drop;
}
