/*
 * Saves encoded images as numbered files in the album folder under the home, and keeps their bytes
 * in memory for tests. saveImage() holds the mutex across the whole check-and-write, so two saves
 * on different threads cannot pick the same free name. The bytes are added to the saved list only
 * when the write succeeded. A failure set through setFailure() takes precedence and skips the
 * write entirely. The completion is posted to the main run loop with the error, or nullopt on
 * success.
 */
#include "platform/services/PhotoAlbum.h"

#include <cstdio>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace {

// PNG bytes keep their kind; anything else is taken as the JPEG it is meant to be.
const char* extensionOf(const std::string& bytes) {
    return bytes.rfind("\x89PNG", 0) == 0 ? "png" : "jpg";
}

// Writes the image under the next free name of the album folder; the error text on failure.
std::optional<std::string> writeToAlbum(const std::string& bytes) {
    // Empty bytes fail before the folder is created.
    if (bytes.empty()) return std::string("no image data");
    const std::filesystem::path folder = PhotoAlbum::albumFolder();
    if (auto made = createDirectories(folder); !made) return made.error;
    std::error_code ec;
    // The first name not already on disk is used, so if IMG_0002 was deleted it is filled again
    // before IMG_0004 is written.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.%s", n, extensionOf(bytes));
        const std::filesystem::path file = folder / name;
        if (std::filesystem::exists(file, ec)) continue;
        if (auto written = writeFileAtomically(file, bytes); !written) return written.error;
        return std::nullopt;
    }
    // Once 99999 names are taken, the save fails.
    return std::string("the album is full");
}

} // namespace

std::filesystem::path PhotoAlbum::albumFolder() {
    return Sandbox::home() / kAlbumFolder;
}

PhotoAlbum& PhotoAlbum::shared() {
    static PhotoAlbum instance;
    return instance;
}

void PhotoAlbum::saveImage(std::string encodedImage, Completion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(m_mutex);
        error = m_failure;
        if (!error) error = writeToAlbum(encodedImage);
        if (!error) m_saved.push_back(std::move(encodedImage));
    }
    // The completion is posted on failure as well; the lambda holds its own copy of the error,
    // because the lock has already been released.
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
