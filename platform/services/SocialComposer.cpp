/*
 * Keeps a per-service availability map, a log of opened compositions and one pending completion.
 * compose() opens only for services marked available, finish() runs the completion once, and
 * dismiss() clears the showing flag separately.
 */
#include "platform/services/SocialComposer.h"

#include <utility>

namespace platform {

SocialComposer& SocialComposer::shared() {
    static SocialComposer instance;
    return instance;
}

bool SocialComposer::isAvailable(const std::string& service) const {
    auto it = m_available.find(service);
    // A service never set counts as unavailable.
    return it != m_available.end() && it->second;
}

void SocialComposer::setAvailable(const std::string& service, bool available) {
    m_available[service] = available;
}

bool SocialComposer::compose(Composition composition, Completion completion) {
    if (!isAvailable(composition.service)) return false;
    m_compositions.push_back(std::move(composition));
    m_pending = std::move(completion);
    m_showing = true;
    return true;
}

bool SocialComposer::finish(Result result) {
    if (!m_pending) return false;
    // The completion is taken out before it runs, so a completion that composes again installs its
    // own.
    auto completion = std::exchange(m_pending, nullptr);
    completion(result);
    return true;
}

void SocialComposer::resetForTesting() {
    m_available.clear();
    m_compositions.clear();
    m_pending = nullptr;
    m_showing = false;
}

} // namespace platform
