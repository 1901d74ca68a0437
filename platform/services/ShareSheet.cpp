/*
 * Records share requests and ends them through a single pending completion, with at most one
 * request open at a time. The plain present() only records. The drawing present() also builds an
 * action sheet whose buttons either finish the request, save the image to the photo album, or
 * write the items as files into the home's shared folder. The open flag, the pending completion
 * and the drawn sheet are the state that finish() and resetForTesting() clear. m_requests keeps
 * every request made, and its size also serves as a request counter.
 */
#include "platform/services/ShareSheet.h"

#include <atomic>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CropViewController.h"

namespace platform {

ShareSheet& ShareSheet::shared() {
    static ShareSheet instance;
    return instance;
}

void ShareSheet::present(ShareItems items, Completion completion) {
    // A new sheet replaces one left open; the old request ends as cancelled.
    if (m_open) finish(false);
    // m_requests only grows, so while a request is open it is the last element.
    m_requests.push_back(std::move(items));
    m_pending = std::move(completion);
    m_open = true;
}

// The flag, the sheet and the completion are all cleared before anything is called. A completion
// that presents a new share therefore finds a clean state, and the activity is passed on only when
// completed is true.
bool ShareSheet::finish(bool completed, std::optional<std::string> activity) {
    if (!m_open) return false;
    m_open = false;
    if (auto sheet = std::move(m_sheet); sheet && sheet->isShowing()) sheet->dismiss();
    auto completion = std::move(m_pending);
    m_pending = nullptr;
    if (completion) completion(completed, completed ? activity : std::nullopt);
    return true;
}

std::filesystem::path ShareSheet::sharedFolder() {
    return Sandbox::home() / kSharedFolder;
}

std::optional<std::string> ShareSheet::describe(const ShareItems& items) {
    std::string out;
    for (const auto& part : {items.text, items.url}) {
        if (!part || part->empty()) continue;
        if (!out.empty()) out += "\n";
        out += *part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> ShareSheet::copyToSharedFolder(const ShareItems& items) {
    // A process-wide counter, so two copies made in the same second S get distinct stems such as
    // "S-1" and "S-2".
    static std::atomic<uint64_t> sequence{0};
    const std::filesystem::path folder = sharedFolder();
    if (auto made = createDirectories(folder); !made) return made.error;
    // The date first, so the folder lists in sharing order; the sequence keeps names of one second apart.
    const std::string stem =
        std::to_string(static_cast<int64_t>(Clock::shared().date().timeIntervalSince1970())) + "-" +
        std::to_string(++sequence);
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    // The text file gets a trailing newline. An image is named .png when its bytes begin with the
    // prefix tested here, and .jpg otherwise.
    if (auto text = describe(items)) files.emplace_back(folder / (stem + ".txt"), *text + "\n");
    if (items.image)
        files.emplace_back(folder / (stem + (items.image->rfind("\x89PNG", 0) == 0 ? ".png" : ".jpg")),
                           *items.image);
    // Files are written in order, and the first failure returns at once, so the text file may
    // exist without the image.
    for (const auto& [file, bytes] : files)
        if (auto written = writeFileAtomically(file, bytes); !written) return written.error;
    return std::nullopt;
}

void ShareSheet::present(ShareItems items, ui::ViewController& /*from*/, Completion completion,
                         std::shared_ptr<ui::BarButtonItem> anchor) {
    using ui::AlertActionStyle;
    auto sheet = ui::AlertController::make(std::nullopt, describe(items), ui::AlertStyle::ActionSheet);
    sheet->popoverPresentation().barButtonItem = anchor;
    // The image is copied out before items is moved into the request list, because the save action
    // still needs it afterwards.
    const std::optional<std::string> image = items.image;
    // Recording the request first lets the plain present() cancel an earlier open request while
    // m_sheet still holds the old sheet. That old sheet, not this one, is the one dismissed.
    present(std::move(items), std::move(completion));
    m_sheet = sheet;
    // A pick ends the request it was drawn for, not a later one.
    std::weak_ptr<ui::AlertController> drawn = sheet;
    // Compares the live m_sheet with the weak pointer. Once finish() clears m_sheet or a new
    // present() replaces it, the old sheet's buttons see false and do nothing.
    auto current = [this, drawn] { return m_open && m_sheet && m_sheet == drawn.lock(); };
    if (image)
        sheet->addAction(kSaveImageTitle, AlertActionStyle::Default,
                         [this, current, image](ui::AlertController&) {
                             if (!current()) return;
                             // Clearing m_sheet makes current() false, so a second tap cannot
                             // start a second save. The request stays open until the save reports
                             // back.
                             m_sheet.reset();
                             // The save's outcome ends this request, unless another has replaced it
                             // meanwhile.
                             const size_t request = m_requests.size();
                             PhotoAlbum::shared().saveImage(
                                 *image, [this, request](const std::optional<std::string>& error) {
                                     if (m_open && m_requests.size() == request)
                                         finish(!error, kSaveImageActivity);
                                 });
                         });
    if (image || m_requests.back().text || m_requests.back().url)
        sheet->addAction(kCopyTitle, AlertActionStyle::Default, [this, current](ui::AlertController&) {
            if (!current()) return;
            // Copy ends the request even when writing fails, reporting it as not completed.
            const auto error = copyToSharedFolder(m_requests.back());
            if (error) log("share not copied: %s", error->c_str());
            finish(!error, kCopyActivity);
        });
    sheet->addAction(kCancelTitle, AlertActionStyle::Cancel, [this, current](ui::AlertController&) {
        if (current()) finish(false);
    });
    sheet->show();
}

namespace {

class ShareSheetActivities final : public ui::ActivitySheetPresenting {
public:
    void presentActivitySheet(ui::ViewController& from, const ui::Image& image,
                              std::function<void()> finished) override {
        ShareItems items;
        // Without a bitmap the items are empty, so the sheet offers only Cancel.
        if (image.bitmap) items.image = media::encodeJpeg(*image.bitmap, kJpegQuality);
        ShareSheet::shared().present(
            std::move(items), from,
            [finished = std::move(finished)](bool, const std::optional<std::string>&) {
                // Any outcome, completed or cancelled, is reported to the crop screen as a plain
                // finish.
                if (finished) finished();
            });
    }
    static constexpr double kJpegQuality = 0.9;
};

} // namespace

std::shared_ptr<ui::ActivitySheetPresenting> ShareSheet::activitySheet() {
    return std::make_shared<ShareSheetActivities>();
}

// Drops the open request without calling its completion or dismissing its sheet.
void ShareSheet::resetForTesting() {
    m_sheet.reset();
    m_requests.clear();
    m_pending = nullptr;
    m_open = false;
}

} // namespace platform
