#include "Classes/Detail/PageFileWriter.h"

#include <utility>

#include "Classes/App/Common.h"
#include "platform/media/BitmapBudget.h"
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
    // Counted against the bitmap budget until it is encoded: writers at once take turns for room instead
    // of each holding a page picture beside it.
    auto held = platform::media::keepWithinBudget(Common::downsizeImageIfNeeded(std::move(*image)),
                                                  platform::media::BitmapBudget::kWorkerWaitSeconds);
    if (!held) return platform::IoResult::failure("no room for the page's picture");
    auto jpeg = platform::media::encodeJpeg(*held, kJpegQuality);
    if (!jpeg) return platform::IoResult::failure("JPEG encoding failed");
    return platform::writeFileAtomically(path, *jpeg);
}

PageFileWriter::Outcome PageFileWriter::writeUndecodedPage(PageRequest::Result&& page, double scale,
                                                           const std::filesystem::path& path) {
    PageRequest::Result decoded = PageRequest::decodeImageBytes(std::move(page), scale);
    if (decoded.outcome == PageRequest::Outcome::NoBody) return Outcome::NoPicture;
    return writePage(std::move(decoded), path) ? Outcome::Written : Outcome::Failed;
}
