#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace ui {
class ActivitySheetPresenting;
class AlertController;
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
// last request with the activity the user picked. Main thread only.
class ShareSheet final {
public:
    // activity: the chosen service; nothing when the user cancelled.
    using Completion = std::function<void(bool completed, const std::optional<std::string>& activity)>;

    static ShareSheet& shared();

    void present(ShareItems items, Completion completion = {});
    // The same, drawn over `from` as an action sheet of its activities: saving an image to the photo
    // album (the save's outcome ends the request), copying, and Cancel.
    void present(ShareItems items, ui::ViewController& from, Completion completion);
    // The drawn sheet of the open request, when it has one.
    std::shared_ptr<ui::AlertController> sheet() const { return m_sheet; }
    // The share sheet as the crop screen's Done uses it: the image goes as JPEG.
    static std::shared_ptr<ui::ActivitySheetPresenting> activitySheet();
    static constexpr const char* kSaveImageActivity = "saveToCameraRoll";
    static constexpr const char* kCopyActivity = "copyToPasteboard";
    static constexpr const char* kSaveImageTitle = "Save Image";
    static constexpr const char* kCopyTitle = "Copy";
    static constexpr const char* kCancelTitle = "Cancel";
    const std::vector<ShareItems>& requests() const { return m_requests; }
    // Ends the open request; false when none is open.
    bool finish(bool completed, std::optional<std::string> activity = std::nullopt);

    void resetForTesting();

private:
    ShareSheet() = default;
    std::vector<ShareItems> m_requests;
    Completion m_pending;
    bool m_open = false;
    std::shared_ptr<ui::AlertController> m_sheet;
};

} // namespace platform
