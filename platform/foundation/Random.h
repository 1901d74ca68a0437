#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A uniformly random unsigned 32-bit number, drawn afresh at each call. Production draws from a
// generator seeded by the system; tests install a fixed source so a "random" pick is known.
class Random final {
public:
    Random() = delete;

    // Safe from any thread.
    static uint32_t uniform32();

    using Source = std::function<uint32_t()>;
    // Replaces the source for the whole process; an empty source restores the system one.
    static void setSource(Source source);
};

// Installs a source for a scope and restores the system source afterwards.
class ScopedRandomSource final {
public:
    explicit ScopedRandomSource(Random::Source source) { Random::setSource(std::move(source)); }
    ~ScopedRandomSource() { Random::setSource({}); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

} // namespace platform
