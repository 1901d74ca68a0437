#pragma once

#include <memory>
#include <mutex>

namespace platform {

// Working buffers lent by the process and taken back when done, so work repeated again and again (saving
// the same large archive on its save queue, whichever worker thread runs it) reuses their capacity
// instead of growing fresh memory each time. T has clear() (empty, capacity kept) and capacityBytes();
// buffers above kMaxKeptBytes are freed rather than kept. One set is kept per T: a second borrower at
// the same time gets buffers of its own.
template <class T> class ReusedBuffers final {
public:
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

    ReusedBuffers() {
        {
            Spare& spare = shared();
            std::lock_guard lock(spare.mutex);
            m_buffers = std::move(spare.buffers);
        }
        if (!m_buffers) m_buffers = std::make_unique<T>();
        m_buffers->clear();
    }
    ~ReusedBuffers() {
        if (m_buffers->capacityBytes() > kMaxKeptBytes) return;
        Spare& spare = shared();
        std::lock_guard lock(spare.mutex);
        if (!spare.buffers) spare.buffers = std::move(m_buffers);
    }
    ReusedBuffers(const ReusedBuffers&) = delete;
    ReusedBuffers& operator=(const ReusedBuffers&) = delete;

    T& operator*() { return *m_buffers; }
    T* operator->() { return m_buffers.get(); }
    const T* operator->() const { return m_buffers.get(); }

private:
    struct Spare {
        std::mutex mutex;
        std::unique_ptr<T> buffers;
    };
    static Spare& shared() {
        static Spare* spare = new Spare; // never destroyed: saves may still be draining at exit
        return *spare;
    }
    std::unique_ptr<T> m_buffers;
};

} // namespace platform
