#include "platform/foundation/Random.h"

#include <memory>
#include <mutex>
#include <random>

namespace platform {
namespace {

std::mutex g_randomMutex;
std::shared_ptr<const Random::Source> g_source;

uint32_t systemUniform32() {
    // One generator per thread, each seeded from the system's entropy: no lock on the common path.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

} // namespace

uint32_t Random::uniform32() {
    std::shared_ptr<const Source> source;
    {
        std::lock_guard lock(g_randomMutex);
        source = g_source;
    }
    return source ? (*source)() : systemUniform32();
}

void Random::setSource(Source source) {
    std::lock_guard lock(g_randomMutex);
    g_source = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
}

} // namespace platform
