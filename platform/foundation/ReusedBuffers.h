#pragma once

#include <memory>

namespace platform {

// Working buffers lent by the current thread and taken back when done, so work repeated on one thread
// (saving the same large archive again and again on its save queue) reuses their capacity instead of
// growing fresh memory each time. T has clear() (empty, capacity kept) and capacityBytes(); buffers
// above kMaxKeptBytes are freed rather than kept. A second borrower on the same thread at the same time
// gets buffers of its own.
template <class T> class ReusedBuffers final {
public:
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

    ReusedBuffers() : m_buffers(std::move(spare())) {
        if (!m_buffers) m_buffers = std::make_unique<T>();
        m_buffers->clear();
    }
    ~ReusedBuffers() {
        if (m_buffers->capacityBytes() <= kMaxKeptBytes && !spare()) spare() = std::move(m_buffers);
    }
    ReusedBuffers(const ReusedBuffers&) = delete;
    ReusedBuffers& operator=(const ReusedBuffers&) = delete;

    T& operator*() { return *m_buffers; }
    T* operator->() { return m_buffers.get(); }
    const T* operator->() const { return m_buffers.get(); }

private:
    static std::unique_ptr<T>& spare() {
        thread_local std::unique_ptr<T> buffers;
        return buffers;
    }
    std::unique_ptr<T> m_buffers;
};

} // namespace platform
