#pragma once

#include <filesystem>

#include "Classes/Detail/PageRequest.h"
#include "platform/foundation/FileSystem.h"

// Turns an accepted page answer into its page file: the picture (WebP bytes decoded here), downsized on
// low-memory devices, re-encoded as JPEG and written atomically, so a page file is either whole or
// absent and its presence is the record that the page was obtained. Any thread.
class PageFileWriter final {
public:
    PageFileWriter() = delete;

    // Fails, writing nothing, when there is no picture (no body, undecodable WebP), when the encoding
    // fails or when the write does.
    static platform::IoResult writePage(PageRequest::Result&& page, const std::filesystem::path& path);

    static constexpr double kJpegQuality = 0.7;
};
