#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for saving an image to the photo album: records the images and writes each as a file in the
// album folder of the home ("Photos"), named in order (IMG_0001.jpg, IMG_0002.png, ...). The outcome is
// that write's, or a settable failure (the user may have denied access). The completion runs on the main
// queue. Safe from any thread.
class PhotoAlbum final {
public:
    static constexpr const char* kAlbumFolder = "Photos";
    static std::filesystem::path albumFolder();

    using Completion = std::function<void(const std::optional<std::string>& error)>;

    static PhotoAlbum& shared();

    void saveImage(std::string encodedImage, Completion completion = {});
    std::vector<std::string> savedImages() const;
    // An error text makes every save fail with it.
    void setFailure(std::optional<std::string> error);

    void resetForTesting();

private:
    PhotoAlbum() = default;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_saved;
    std::optional<std::string> m_failure;
};

} // namespace platform
