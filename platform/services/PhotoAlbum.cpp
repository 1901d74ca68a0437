#include "platform/services/PhotoAlbum.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

PhotoAlbum& PhotoAlbum::shared() {
    static PhotoAlbum instance;
    return instance;
}

void PhotoAlbum::saveImage(std::string encodedImage, Completion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(m_mutex);
        error = m_failure;
        if (!error) m_saved.push_back(std::move(encodedImage));
    }
    if (completion) RunLoop::main().post([completion = std::move(completion), error] { completion(error); });
}

std::vector<std::string> PhotoAlbum::savedImages() const {
    std::lock_guard lock(m_mutex);
    return m_saved;
}

void PhotoAlbum::setFailure(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

void PhotoAlbum::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_saved.clear();
    m_failure.reset();
}

} // namespace platform
