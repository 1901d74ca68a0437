// Crop and share, the page report mail, album saves and the landscape tip for small phones.

#include <algorithm>

#include "Classes/Library/SenderEmailPicker.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ImageScrollView.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ServiceSettings.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CropViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;

// The crop screen's call-backs, handed to the reader while it lives.
class ReaderCropDelegate final : public CropViewControllerDelegate {
public:
    // Keeps only a weak reference, so this delegate, which the reader holds in m_cropDelegate,
    // never keeps the reader alive.
    explicit ReaderCropDelegate(std::weak_ptr<ViewController> reader) : m_reader(std::move(reader)) {}
    void cropViewControllerDidCropImage(CropViewController&, const Image&,
                                        const platform::media::PixelRect&) override {
        // The cropped image and its rectangle are not used: only the finish is passed on. The cast
        // relies on the weak pointer coming from a ComicReaderViewController, as cropImage hands
        // it. Once the reader is gone, lock yields null and nothing happens.
        if (auto r = std::static_pointer_cast<ComicReaderViewController>(m_reader.lock()))
            r->cropViewControllerDidFinish();
    }

private:
    std::weak_ptr<ViewController> m_reader;
};

namespace {

constexpr const char* kIphoneLandscapeReadTip = "iphoneLandscapeReadTip";
constexpr const char* kIsContinualScroll = "isContinualScroll";
// Phones whose long side is at most this many points get the landscape tip. For example, 568 gets
// it and 667 does not.
constexpr double kSmallPhoneLongSide = 568;
constexpr double kTipDuration = 3.0;
constexpr double kTipFontSize = 20;
// Report attachments use a lower JPEG quality than album saves (0.9 below).
constexpr double kReportJpegQuality = 0.7;
constexpr double kAlbumJpegQuality = 0.9;

// A page view's image, when it has pixels (a page still loading has none).
std::optional<Image> shownImage(const std::shared_ptr<ImageScrollView>& page) {
    // Returns nothing for a missing page or a page without a zoom view.
    if (!page || !page->zoomImageView()) return std::nullopt;
    const auto& image = page->zoomImageView()->image();
    // Returns nothing while the bitmap is absent or invalid, which is what a loading page looks
    // like.
    if (!image || !image->bitmap || !image->bitmap->isValid()) return std::nullopt;
    return image;
}

// Shows an alert with the localized title, an optional message and a single OK button.
void alertTitled(const std::string& key, const std::optional<std::string>& message = std::nullopt) {
    AlertController::alertView(platform::localizedString(key), message,
                               std::string(ComicReaderViewController::kOkButton), {}, 0, {})
        ->show();
}

// A feed string made safe as a mail attachment's name: one line, no folder separators.
std::string attachmentName(std::string name) {
    // For example, "ch1/\n01.jpg" becomes "ch101.jpg". A name with nothing left after stripping
    // falls back to "page.jpg".
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n' || c == '/'; });
    return name.empty() ? std::string("page.jpg") : name;
}

} // namespace

std::optional<Image> ComicReaderViewController::currentPageImage() const {
    // The continual-scroll preference decides whether the page comes from the strip's centre cell
    // or from the page container.
    if (platform::Preferences::standard().boolForKey(kIsContinualScroll)) {
        if (!m_strip) return std::nullopt;
        // The strip's centre item is looked up as a row in section 0. A cell that is not an
        // ImageViewCell, or no cell at all, gives nothing.
        const auto row = static_cast<int>(m_strip->indexPathForCenterItem());
        auto cell = std::dynamic_pointer_cast<ImageViewCell>(
            m_strip->collectionView()->cellForItem(IndexPath::forItem(row, 0)));
        return cell ? shownImage(cell->imageScrollView()) : std::nullopt;
    }
    // For example, in a two-page spread whose left page is still loading, the right page's image
    // is returned.
    if (!m_pageViewController) return std::nullopt;
    // The first page of the spread that shows an image.
    for (const auto& c : m_pageViewController->viewControllers())
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c))
            if (auto image = shownImage(page->scrollView())) return image;
    return std::nullopt;
}

void ComicReaderViewController::cropImage() {
    auto image = currentPageImage();
    // With no page image there is nothing to crop, so only the no-content alert is shown.
    if (!image) {
        alertTitled(kNoContentNoteKey);
        return;
    }
    auto crop = std::make_shared<CropViewController>(*image, platform::ShareSheet::activitySheet());
    // Each call makes a new delegate and replaces the previous one. The reader holds it for as
    // long as the crop screen may call back.
    m_cropDelegate = std::make_shared<ReaderCropDelegate>(weak_from_this());
    crop->setDelegate(m_cropDelegate);
    crop->setShowActivitySheetOnDone(true);
    // The page report goes from here: the reader has no other control for it.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The closure holds the reader weakly, so the crop screen holding the button never keeps the
    // reader alive.
    crop->setExtraBarButton(platform::localizedString(kReportButtonKey), "cropReport", [weak] {
        if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
            self->reportByEmail();
    });
    // Kept so that reportByEmail can present the mail composer over the crop screen.
    m_cropViewController = crop;
    presentViewController(crop, true);
}

void ComicReaderViewController::reportByEmail() {
    auto picker = SenderEmailPicker::senderEmailPickerInstance();
    picker->setIsFeedBack(false);
    auto composer = picker->sendMailController();
    // When no composer can be made, the report silently does nothing.
    if (!composer) return;
    auto volume = comicVolume();
    const int64_t image = pageRecord();
    std::string fileName;
    // The index is range-checked before pageId is asked. Out of range, fileName stays empty, and
    // both the body and the attachment name get the empty string.
    if (volume && image >= 0 && image < volume->countOfPages())
        fileName = attachmentName(
            ComicFileManager::getImageNameByChapter(volume->chapterName(), volume->pageId(image))
                .value_or(""));
    composer->setSubject(platform::localizedString(kReportSubjectKey));
    // Names from the feed are arguments of the format, never the format.
    const std::string comic = platform::formatWithArguments("%@(%@)", {comicName(), comicWebsite()});
    composer->setMessageBody(platform::localizedFormat(kReportBodyKey, comic,
                                                       volume ? volume->chapterName() : chapterName(),
                                                       fileName),
                             false);
    composer->setToRecipients({SupportAddress::value()});
    // The page as the share button sees it; a page not loaded yet goes without a picture.
    if (auto page = currentPageImage())
        if (auto jpeg = platform::media::encodeJpeg(*page->bitmap, kReportJpegQuality))
            composer->addAttachmentData(std::move(*jpeg), "image/jpeg", fileName);
    if (Device::current().isPad()) composer->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    auto crop = cropViewController();
    // The composer goes over the crop screen only while it is on screen and has nothing over it
    // already. Otherwise the reader presents it, for example after the crop screen has been
    // dismissed.
    if (crop && crop->presentingViewController() && !crop->presentedViewController())
        crop->presentViewController(composer, true);
    else
        presentViewController(composer, true);
}

void ComicReaderViewController::saveCropedImagedToRoll(const std::optional<Image>& image) {
    std::optional<std::string> bytes;
    // No image, a missing or invalid bitmap, or a failed encode all end in the no-content alert
    // below.
    if (image && image->bitmap && image->bitmap->isValid())
        bytes = platform::media::encodeJpeg(*image->bitmap, kAlbumJpegQuality);
    if (!bytes) {
        alertTitled(kNoContentNoteKey);
        return;
    }
    // Told once the album has answered, and only what it answered.
    platform::PhotoAlbum::shared().saveImage(std::move(*bytes), [](const std::optional<std::string>& error) {
        // Success shows only the added-to-album note.
        if (!error) return alertTitled(kAddToCameraNoteKey);
        platform::log("cannot save the image to the photo album: %s", error->c_str());
        // The album's error text becomes the alert's message.
        alertTitled(kSaveFailedNoteKey, *error);
    });
}

void ComicReaderViewController::showLandscapeReadingTip4SmallPhone() {
    // iPads and phones with a long side over 568 points never see the tip.
    if (Device::current().isPad() || Device::current().longSide() > kSmallPhoneLongSide) return;
    // Tried again at the next reader when the phone is held sideways already.
    if (isLandscape(Screen::main().interfaceOrientation())) return;
    presentToast(*view(), kLandscapeTipText, kTipDuration, ToastPosition::Bottom,
                 Font::boldSystem(kTipFontSize));
    auto& prefs = platform::Preferences::standard();
    // The key is written only after the toast has been shown, and synchronize persists it right
    // away.
    prefs.setBool(kIphoneLandscapeReadTip, true);
    prefs.synchronize();
}
