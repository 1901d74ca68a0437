/*
 * Runs the backup and restore screen for the library's documents in the cloud folder. viewDidLoad
 * builds two buttons with notes and an auto-upload checkbox. The buttons open confirmation alerts,
 * and a confirm leads to backupFileToIcloud or restoreFromiCloud. A long press on the restore
 * button, attached only while the screen is visible, offers to restore the largest file of each
 * document group instead. Each run starts one asynchronous upload or retrieval per document and
 * shares one MessageBatch among them. The batch turns the out-of-order answers into status-bar
 * messages, shown in document order on the main queue.
 */
#include "Classes/Library/BackupAndRestoreViewController.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Model/CloudLibraryDocuments.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StatusBarNotification.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"

using namespace platform::ui;
using Document = CloudLibraryDocuments::Document;

namespace {

// Localized keys. The first is said when a restore finds nothing; cloudStoreIsUsable picks between
// the other two by whether the store has a root.
constexpr const char* kNothingToRestoreKey = "nothingToRestore";
constexpr const char* kNoCloudStoreKey = "noCloudStore";
constexpr const char* kCloudStoreUnusableKey = "cloudStoreUnusable";

// Fill colour shared by both buttons and the checkbox.
Color skyBlue() {
    return Color::rgb255(0, 178, 238);
}
Color lightBackground() {
    return Color::rgb255(255, 238, 240);
}

// Whether a message takes the place of the one showing or follows it.
enum class Turn { Now, AfterTheOneShowing };

// Shown for as long as it takes to read, and never shorter than the screen's usual message.
void postMessage(const std::string& text, const char* style = "success", Turn turn = Turn::Now) {
    // Callers include background completion handlers, so the status-bar call is moved to the main
    // queue.
    platform::dispatchMain([text, style, turn] {
        const double duration = std::max(BackupAndRestoreViewController::kMessageDuration,
                                         StatusBarNotification::readingTime(text));
        if (turn == Turn::Now)
            StatusBarNotification::show(text, style, duration);
        else
            StatusBarNotification::showAfter(text, style, duration);
    });
}

// The answers of one backup or restore, one per document: what happened to each document, in the order
// the documents were asked for (`slot`) though they answer from background work in any order. The first
// takes the place of whatever the status bar shows and the others follow it in turn, so each can be
// read. `found` counts the documents the cloud folder held; a restore that found none says so.
class MessageBatch final {
public:
    // One message: localized text and a style name, "success" unless a failure says "error".
    struct Said {
        std::string text;
        const char* style = "success";
    };

    // One slot per document asked for. whenNothingFound may be null, in which case a batch that
    // finds nothing stays silent.
    MessageBatch(size_t expected, const char* whenNothingFound)
        : m_whenNothingFound(whenNothingFound), m_answers(expected) {}
    void answer(size_t slot, bool found, std::optional<Said> said = std::nullopt) {
        // Posted under the lock: answers from two threads reach the main queue in the order said.
        std::lock_guard lock(m_mutex);
        // A slot out of range or already answered is ignored, so each document counts once however
        // many paths report it.
        if (slot >= m_answers.size() || m_answers[slot].given) return;
        m_answers[slot] = {true, std::move(said)};
        if (found) ++m_found;
        auto say = [this](const Said& s) {
            // Only the batch's first message replaces what the status bar shows; m_said counts the
            // messages, so every later one queues behind.
            postMessage(s.text, s.style, m_said++ == 0 ? Turn::Now : Turn::AfterTheOneShowing);
        };
        // Messages go out only up to the first unanswered slot. For example, with 3 slots, slot 2
        // answering first is stored unsaid. Slot 0 then says its message, and slot 1 says its own
        // and slot 2's, leaving m_next at 3.
        for (; m_next < m_answers.size() && m_answers[m_next].given; ++m_next)
            if (m_answers[m_next].said) say(*m_answers[m_next].said);
        // This fires at most once: m_next reaches the end only on the answer that completes the
        // batch, and later answers stop at the check above. It needs every slot to have answered
        // not found and nothing said.
        if (m_next == m_answers.size() && m_said == 0 && m_found == 0 && m_whenNothingFound)
            say({platform::localizedString(m_whenNothingFound)});
    }

private:
    struct Answer {
        bool given = false;
        std::optional<Said> said; // none: nothing to say for this document
    };
    std::mutex m_mutex;
    const char* m_whenNothingFound;
    std::vector<Answer> m_answers;
    size_t m_next = 0; // the first slot not said yet
    size_t m_said = 0;
    size_t m_found = 0;
};

// Without a cloud folder every action here would end in silence: the person is told what is missing.
bool cloudStoreIsUsable() {
    auto& cloud = platform::CloudDocumentStore::shared();
    if (cloud.isAvailable()) return true;
    // A store with a root that is not available counts as unusable; one with no root at all counts
    // as missing. Both are reported as errors.
    postMessage(platform::localizedString(cloud.root() ? kCloudStoreUnusableKey : kNoCloudStoreKey), "error");
    return false;
}

std::shared_ptr<Button> bigButton(Rect frame, const std::string& title) {
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title);
    button->setTitleColor(Color::white(1));
    button->setBackgroundColor(skyBlue());
    button->setCornerRadius(4);
    return button;
}

// Notes wrap to at most three lines.
std::shared_ptr<Label> note(Rect frame, const std::string& text) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setNumberOfLines(3);
    label->setTextColor(Color::lightGray());
    label->setFont(Font::system(15));
    return label;
}

// Retrieves the document and, unless its state says otherwise, restores it into the group's store. The
// batch hears once from every path.
void restoreOne(Document document, const std::string& cloudName, bool testConflict,
                std::shared_ptr<MessageBatch> batch, size_t slot) {
    // Three asynchronous steps: retrieve the bytes, read the document's state, then restore. Each
    // path ends in exactly one answer for its slot.
    auto& cloud = platform::CloudDocumentStore::shared();
    cloud.retrieve(cloudName, [document, cloudName, testConflict, batch,
                               slot](const std::optional<std::string>& bytes,
                                     const std::optional<std::string>& error) {
        // A failed, empty or missing retrieval counts as not found, and enough of these let the
        // batch say nothing was found.
        if (error || !bytes || bytes->empty()) return batch->answer(slot, false);
        platform::CloudDocumentStore::shared().documentState(
            cloudName, [document, cloudName, testConflict, bytes, batch,
                        slot](unsigned state, const std::optional<std::string>& err) {
                // The file exists, so it counts as found, but a failed state read restores nothing
                // and says nothing.
                if (err) return batch->answer(slot, true);
                // The ordinary restore skips, silently, a document still in conflict after
                // resolveConflict; the biggest-file path passes false and never checks.
                if (testConflict && (state & CloudLibraryDocuments::kInConflict))
                    return batch->answer(slot, true);
                // The source is TheDocument only when the cloud name is the document's own file
                // name; any other file of the group, as the biggest-file path may pick, is
                // AnotherCopy.
                CloudLibraryDocuments::restore(
                    document, *bytes, CloudLibraryDocuments::RestoreRule::Manual,
                    [document, cloudName, batch, slot](CloudLibraryDocuments::RestoreOutcome outcome,
                                                       const std::string& whyNot) {
                        if (outcome == CloudLibraryDocuments::RestoreOutcome::Restored)
                            return batch->answer(slot, true,
                                                 MessageBatch::Said{platform::localizedString(
                                                     CloudLibraryDocuments::info(document).restoredMessage)});
                        // A refused document is named: the person asked for it.
                        batch->answer(slot, true, MessageBatch::Said{cloudName + ": " + whyNot, "error"});
                    },
                    {},
                    cloudName == CloudLibraryDocuments::info(document).fileName
                        ? CloudLibraryDocuments::Source::TheDocument
                        : CloudLibraryDocuments::Source::AnotherCopy);
            });
    });
}

} // namespace

BackupAndRestoreViewController::BackupAndRestoreViewController() = default;
BackupAndRestoreViewController::~BackupAndRestoreViewController() = default;

void BackupAndRestoreViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<BackupAndRestoreViewController>(); });
}

void BackupAndRestoreViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<BackupAndRestoreViewController> weakSelf =
        std::static_pointer_cast<BackupAndRestoreViewController>(shared_from_this());
    const bool pad = Device::current().isPad();
    // A pad uses a fixed width of 510; a phone uses the view's width less 16 points on each side.
    const double w = pad ? 510 : view()->bounds().width() - 32;
    m_backupButton = bigButton({16, 30, w, 44}, platform::localizedString("backupData"));
    m_backupButton->addAction(ControlEvent::TouchUpInside, "backupClicked:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->backupClicked();
    });
    m_backupNote = note({16, 75, w, 60}, platform::localizedString("backupButtonMessage"));
    m_restoreButton = bigButton({16, 150, w, 44}, platform::localizedString("restoreData"));
    m_restoreButton->addAction(ControlEvent::TouchUpInside, "restoreClicked:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->restoreClicked();
    });
    m_restoreNote = note({16, 195, w, 60}, platform::localizedString("restoreButtonMessage"));
    // The label starts at x 126 on a pad or 40 on a phone; the checkbox sits 10 points to its
    // right, centred on the label's vertical middle.
    m_autoLabel = std::make_shared<Label>(Rect{pad ? 126.0 : 40.0, 300, 220, 60});
    m_autoLabel->setText(platform::localizedString("autoUploaddtaToiCloudMes"));
    m_autoLabel->setNumberOfLines(3);
    m_autoLabel->setFont(Font::system(15));
    m_checkbox = std::make_shared<CheckBox>(Rect{m_autoLabel->frame().maxX() + 10, 300, 40, 40});
    m_checkbox->setCenter({m_checkbox->center().x, m_autoLabel->center().y});
    m_checkbox->setOnCheckColor(Color::white(1));
    m_checkbox->setOnTintColor(skyBlue());
    m_checkbox->setOnFillColor(skyBlue());
    // The box shows on when kUseIcloudKey is false; checkboxValueChanged writes the inverse back,
    // so the two stay opposite.
    m_checkbox->setOn(!platform::Preferences::standard().boolForKey(kUseIcloudKey));
    m_checkbox->setAccessibilityIdentifier("autoUploadCheckbox");
    m_checkbox->addAction(ControlEvent::ValueChanged, "checkboxValueChanged:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->checkboxValueChanged();
    });
    for (const std::shared_ptr<View>& v :
         {std::static_pointer_cast<View>(m_backupButton), std::static_pointer_cast<View>(m_backupNote),
          std::static_pointer_cast<View>(m_restoreButton), std::static_pointer_cast<View>(m_restoreNote),
          std::static_pointer_cast<View>(m_autoLabel), std::static_pointer_cast<View>(m_checkbox)})
        view()->addSubview(v);

    setTitle(platform::localizedString("dataBackupAndRestore"));
    // Chosen once here; traitCollectionDidChange replaces it on appearance changes.
    view()->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                                       : lightBackground());
    // A phone pushes the screen over the menu: the menu's item, on top of the bar until the push ends,
    // loses its title, so the back button here carries none.
    if (!pad)
        if (auto* navigation = navigationController())
            if (auto top = navigation->navigationBar().topItem()) top->setTitle(std::string());
    if (pad)
        navigationItem().setRightBarButtonItem(
            BarButtonItem::withTitle(platform::localizedString("close"), BarButtonStyle::Plain,
                                     "closeClicked:", [weakSelf](BarButtonItem&) {
                                         if (auto self = weakSelf.lock()) self->closeClicked();
                                     }));
    installSheetGestures(Sheet::Container, [](LibrarySheetController& self) { self.dismissSheet(); });
    // Made here but attached in viewDidAppear and removed in viewWillDisappear, so it acts only
    // while the screen is visible.
    m_longPress =
        GestureRecognizer::longPress("restoreBigestFileFromiCloudAlter:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->restoreBigestFileFromiCloudAlter(g);
        });
}

// viewDidLoad lays everything out from y 0; this shifts every subview by the change in the bar's
// bottom edge. For example, a first pass with the bar ending at 64 moves all of them down 64, and
// a later bar ending at 44 moves them up 20.
void BackupAndRestoreViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // The content starts below the bars: the layout's frames count from the navigation bar's bottom.
    double top = 0;
    if (auto* navigation = navigationController()) {
        auto& bar = navigation->navigationBar();
        if (!bar.isHidden() && bar.superview())
            top = std::max(0.0, bar.superview()->convertRectTo(bar.frame(), view().get()).maxY());
    }
    // An unchanged offset leaves the frames alone, so repeated layout passes do not keep moving
    // them.
    if (top == m_contentTop) return;
    for (const auto& v : view()->subviews()) {
        Rect frame = v->frame();
        frame.origin.y += top - m_contentTop;
        v->setFrame(frame);
    }
    m_contentTop = top;
}

void BackupAndRestoreViewController::viewDidAppear(bool animated) {
    LibrarySheetController::viewDidAppear(animated);
    m_restoreButton->addGestureRecognizer(m_longPress);
}

void BackupAndRestoreViewController::viewWillDisappear(bool animated) {
    LibrarySheetController::viewWillDisappear(animated);
    m_restoreButton->removeGestureRecognizer(m_longPress.get());
}

void BackupAndRestoreViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (Device::current().systemMajorVersion() < 13 || !isViewLoaded()) return;
    view()->setBackgroundColor(
        DarkModel::adaptColor(lightBackground(), Color::system(SystemColor::SystemBackground)));
}

unsigned BackupAndRestoreViewController::supportedInterfaceOrientations() const {
    // Unlike the about sheet, this screen passes RotatesAlone::Yes.
    return sheetOrientations(RotatesAlone::Yes);
}

bool BackupAndRestoreViewController::shouldAutorotate() const {
    if (Device::current().isPad()) return true;
    // A pad always rotates; a phone refuses while the status bar is in portrait.
    return !isPortrait(Application::shared().statusBarOrientation());
}

// ---- Actions ---------------------------------------------------------------------------------

void BackupAndRestoreViewController::backupClicked() {
    std::weak_ptr<BackupAndRestoreViewController> weakSelf =
        std::static_pointer_cast<BackupAndRestoreViewController>(shared_from_this());
    // m_alert keeps the alert alive while it shows; the tag tells alertViewClickedButtonAtIndex
    // which run to start.
    m_alert = AlertController::alertView(
        platform::localizedString("backupDataTitle"), platform::localizedString("backupDataMessage"),
        platform::localizedString("cancel"), {platform::localizedString("confirm")}, kBackupAlertTag,
        [weakSelf](AlertController& a, int i) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(a, i);
        });
    Presenter::shared().show(m_alert, this);
}

void BackupAndRestoreViewController::restoreClicked() {
    std::weak_ptr<BackupAndRestoreViewController> weakSelf =
        std::static_pointer_cast<BackupAndRestoreViewController>(shared_from_this());
    m_alert = AlertController::alertView(
        platform::localizedString("restoreDataTitle"), platform::localizedString("restoreDataMessage"),
        platform::localizedString("cancel"), {platform::localizedString("confirm")}, kRestoreAlertTag,
        [weakSelf](AlertController& a, int i) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(a, i);
        });
    Presenter::shared().show(m_alert, this);
}

void BackupAndRestoreViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    // Only index 1 acts; the tag set by backupClicked or restoreClicked picks the run.
    if (buttonIndex != 1) return;
    if (alert.tag() == kRestoreAlertTag) restoreFromiCloud();
    if (alert.tag() == kBackupAlertTag) backupFileToIcloud();
}

void BackupAndRestoreViewController::backupFileToIcloud() {
    auto& cloud = platform::CloudDocumentStore::shared();
    // Each canonical file's conflicts are resolved before anything is read or written.
    if (!cloudStoreIsUsable()) return;
    for (const auto& doc : CloudLibraryDocuments::documents())
        cloud.resolveConflict(doc.fileName);
    // The availability check is repeated after resolving, together with the local network check;
    // failing either returns with no message.
    if (!cloud.isAvailable() || !CheckNetworkReachability::checkLocalWiFi()) return;
    std::vector<std::pair<Document, std::string>> uploads;
    std::vector<const char*> messages;
    for (const auto& doc : CloudLibraryDocuments::documents()) {
        std::string whyNot;
        // A document with nothing to upload is skipped; the reason is logged only when its store
        // holds books, so an empty library passes quietly.
        auto bytes = CloudLibraryDocuments::uploadBytes(doc.document, whyNot);
        if (!bytes) {
            if (CloudLibraryDocuments::store(doc.document)->countOfBooks() > 0)
                platform::log("%s not uploaded: %s", doc.fileName, whyNot.c_str());
            continue;
        }
        uploads.emplace_back(doc.document, std::move(*bytes));
        messages.push_back(doc.backedUpMessage);
    }
    // Slots follow the uploads' order, so slot i matches uploads[i] and messages[i]. With no
    // fallback text and found always true, a backup with nothing to send says nothing.
    auto batch = std::make_shared<MessageBatch>(uploads.size(), nullptr);
    for (size_t i = 0; i < uploads.size(); ++i) {
        const char* message = messages[i];
        CloudLibraryDocuments::upload(
            uploads[i].first, std::move(uploads[i].second), CloudLibraryDocuments::UploadRule::Manual,
            [message, batch, i](CloudLibraryDocuments::UploadOutcome outcome, const std::string&) {
                // A failed upload answers silently; only success says the document's backed-up
                // message.
                if (outcome != CloudLibraryDocuments::UploadOutcome::Uploaded) return batch->answer(i, true);
                batch->answer(i, true, MessageBatch::Said{platform::localizedString(message)});
            });
    }
}

void BackupAndRestoreViewController::restoreFromiCloud() {
    auto& cloud = platform::CloudDocumentStore::shared();
    if (!cloudStoreIsUsable()) return;
    for (const auto& doc : CloudLibraryDocuments::documents())
        cloud.resolveConflict(doc.fileName);
    // One slot per document in documents() order, which is also the order the messages appear in.
    auto batch =
        std::make_shared<MessageBatch>(CloudLibraryDocuments::documents().size(), kNothingToRestoreKey);
    const auto& documents = CloudLibraryDocuments::documents();
    for (size_t i = 0; i < documents.size(); ++i)
        restoreOne(documents[i].document, documents[i].fileName, true, batch, i);
}

void BackupAndRestoreViewController::restoreBigestFileFromiCloudAlter(GestureRecognizer& sender) {
    // Acting only on Began gives one alert per press, not one per movement.
    if (sender.state() != GestureState::Began) return;
    std::weak_ptr<BackupAndRestoreViewController> weakSelf =
        std::static_pointer_cast<BackupAndRestoreViewController>(shared_from_this());
    m_alert = AlertController::make(std::string("Restore the biggest files from iCloud?"),
                                    std::string("It might take several minutes, please wait a moment"));
    m_alert->addAction("NO", AlertActionStyle::Cancel);
    m_alert->addAction("YES", AlertActionStyle::Default, [weakSelf](AlertController&) {
        if (auto self = weakSelf.lock()) self->restoreBigestFileFromiCloud();
    });
    Presenter::shared().show(m_alert, this);
}

std::optional<std::filesystem::path>
BackupAndRestoreViewController::findTheBiggestFileFromArray(const std::vector<std::filesystem::path>& files) {
    std::optional<std::filesystem::path> pick;
    uint64_t biggest = 0;
    for (const auto& file : files) {
        const uint64_t size = platform::CloudDocumentStore::fileSize(file);
        if (size > biggest) {
            biggest = size;
            pick = file;
        }
    }
    return pick;
}

void BackupAndRestoreViewController::restoreBigestFileFromiCloud() {
    auto& cloud = platform::CloudDocumentStore::shared();
    if (!cloudStoreIsUsable()) return;
    // Three lists, indexed by the value groupOf gives; file names in no group are left out.
    std::vector<std::filesystem::path> groups[3];
    for (const auto& file : cloud.listFiles())
        if (auto group = CloudLibraryDocuments::groupOf(file.filename().string()))
            groups[static_cast<size_t>(*group)].push_back(file);
    std::vector<std::pair<Document, std::string>> picks;
    for (size_t i = 0; i < 3; ++i)
        if (auto pick = findTheBiggestFileFromArray(groups[i]))
            picks.emplace_back(static_cast<Document>(i), pick->filename().string());
    auto batch = std::make_shared<MessageBatch>(picks.size(), kNothingToRestoreKey);
    // A batch of zero slots never receives an answer, so the nothing-to-restore message is posted
    // directly.
    if (picks.empty()) postMessage(platform::localizedString(kNothingToRestoreKey));
    for (size_t i = 0; i < picks.size(); ++i) {
        // Conflicts are resolved here, and restoreOne is told not to test for them.
        cloud.resolveConflict(picks[i].second);
        restoreOne(picks[i].first, picks[i].second, false, batch, i);
    }
}

void BackupAndRestoreViewController::checkboxValueChanged() {
    auto& preferences = platform::Preferences::standard();
    // Stores the inverse of the box, matching how viewDidLoad reads it, and writes it to storage
    // at once.
    preferences.setBool(kUseIcloudKey, !m_checkbox->isOn());
    preferences.synchronize();
}

void BackupAndRestoreViewController::closeClicked() {
    // Reached only from the close button, which viewDidLoad adds on a pad.
    dismissSheet();
}
