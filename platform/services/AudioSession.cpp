#include "platform/services/AudioSession.h"

namespace platform {

AudioSession& AudioSession::shared() {
    static AudioSession instance;
    return instance;
}

IoResult AudioSession::setCategory(AudioCategory category) {
    std::lock_guard lock(m_mutex);
    // Recorded before the failure check, so refused requests also appear in requests().
    m_requests.push_back(category);
    // On failure the previous category stays.
    if (m_failure) return IoResult::failure(*m_failure);
    m_category = category;
    return {};
}

AudioCategory AudioSession::category() const {
    std::lock_guard lock(m_mutex);
    return m_category;
}

std::vector<AudioCategory> AudioSession::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void AudioSession::setFailure(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

void AudioSession::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_category = AudioCategory::SoloAmbient;
    m_requests.clear();
    m_failure.reset();
}

} // namespace platform
