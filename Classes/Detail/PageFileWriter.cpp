#include "Classes/Detail/PageFileWriter.h"

#include <utility>

#include "Classes/App/Common.h"
#include "platform/media/ImageCodec.h"

platform::IoResult PageFileWriter::writePage(PageRequest::Result&& page, const std::filesystem::path& path) {
    std::optional<platform::media::Image> image;
    if (page.outcome == PageRequest::Outcome::Body) {
        if (page.image)
            image = std::move(page.image);
        else if (page.webpBytes)
            image = platform::media::decodeWebP(*page.webpBytes, 1, PageRequest::kPageFileFit);
    }
    if (!image) return platform::IoResult::failure("page is no decodable image");
    auto jpeg = platform::media::encodeJpeg(Common::downsizeImageIfNeeded(std::move(*image)), kJpegQuality);
    if (!jpeg) return platform::IoResult::failure("JPEG encoding failed");
    return platform::writeFileAtomically(path, *jpeg);
}

PageFileWriter::Outcome PageFileWriter::writeUndecodedPage(PageRequest::Result&& page, double scale,
                                                           const std::filesystem::path& path) {
    PageRequest::Result decoded = PageRequest::decodeImageBytes(std::move(page), scale);
    if (decoded.outcome == PageRequest::Outcome::NoBody) return Outcome::NoPicture;
    return writePage(std::move(decoded), path) ? Outcome::Written : Outcome::Failed;
}
