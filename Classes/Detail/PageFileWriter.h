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

    enum class Outcome {
        Written,
        NoPicture, // the answer is no picture after all: what acceptResponse judges NoBody
        Failed,    // a picture that could not be encoded or written, or WebP bytes that do not decode
    };
    // As writePage, for an answer judged by PageRequest::acceptResponseUndecoded: decodes it first, at the
    // scale, and tells an answer that is no picture from a page that could not be written.
    static Outcome writeUndecodedPage(PageRequest::Result&& page, double scale,
                                      const std::filesystem::path& path);

    static constexpr double kJpegQuality = 0.7;
};
