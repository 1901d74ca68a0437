#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"

namespace platform {

enum class AudioCategory { SoloAmbient, Ambient, Playback };

// Stand-in for the audio session: records the category asked for. A test can make setting it fail, as
// the platform may refuse. Safe from any thread.
class AudioSession final {
public:
    static AudioSession& shared();

    IoResult setCategory(AudioCategory category);
    // The platform's default until a category is set.
    AudioCategory category() const;
    std::vector<AudioCategory> requests() const;
    // An error text makes every setCategory fail with it; nothing lets them succeed.
    void setFailure(std::optional<std::string> error);

    void resetForTesting();

private:
    AudioSession() = default;
    mutable std::mutex m_mutex;
    AudioCategory m_category = AudioCategory::SoloAmbient;
    std::vector<AudioCategory> m_requests;
    std::optional<std::string> m_failure;
};

} // namespace platform
