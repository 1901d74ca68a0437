#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace ui {
class ActivitySheetPresenting;
class AlertController;
class BarButtonItem;
class ViewController;
} // namespace ui

// What is offered to the share sheet.
struct ShareItems {
    std::optional<std::string> text;
    std::optional<std::string> url;
    // Encoded image bytes (JPEG or PNG).
    std::optional<std::string> image;
};

// Stand-in for the system share sheet: records what was offered; a test (or front end) finishes the
// last request with the activity the user picked. The drawn sheet shows the text and the link being
// shared, and its Copy leaves what it copies in a file of the home's "Shared" folder (the pasteboard
// of this stand-in). Main thread only.
class ShareSheet final {
public:
    // activity: the chosen service; nothing when the user cancelled.
    using Completion = std::function<void(bool completed, const std::optional<std::string>& activity)>;

    static ShareSheet& shared();

    void present(ShareItems items, Completion completion = {});
    // The same, drawn over `from` as an action sheet of its activities: saving an image to the photo
    // album (the save's outcome ends the request), copying, and Cancel. Given the bar button item it was
    // asked from, a tablet draws it as a popover at that item.
    void present(ShareItems items, ui::ViewController& from, Completion completion,
                 std::shared_ptr<ui::BarButtonItem> anchor = nullptr);
    // The drawn sheet of the open request, when it has one.
    std::shared_ptr<ui::AlertController> sheet() const { return m_sheet; }
    // The share sheet as the crop screen's Done uses it: the image goes as JPEG.
    static std::shared_ptr<ui::ActivitySheetPresenting> activitySheet();
    static constexpr const char* kSaveImageActivity = "saveToCameraRoll";
    static constexpr const char* kCopyActivity = "copyToPasteboard";
    static constexpr const char* kSaveImageTitle = "Save Image";
    static constexpr const char* kCopyTitle = "Copy";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kSharedFolder = "Shared";
    // Where Copy writes: "<seconds>-<n>.txt" for the text and the link, ".jpg" or ".png" for an image.
    static std::filesystem::path sharedFolder();
    // What the sheet shows of a request: its text, then its link, each on its own line; nothing for an
    // image alone.
    static std::optional<std::string> describe(const ShareItems& items);
    const std::vector<ShareItems>& requests() const { return m_requests; }
    // Ends the open request; false when none is open.
    bool finish(bool completed, std::optional<std::string> activity = std::nullopt);

    void resetForTesting();

private:
    ShareSheet() = default;
    // Writes what Copy takes of the open request; the error text on failure.
    std::optional<std::string> copyToSharedFolder(const ShareItems& items);
    std::vector<ShareItems> m_requests;
    Completion m_pending;
    bool m_open = false;
    std::shared_ptr<ui::AlertController> m_sheet;
};

} // namespace platform
