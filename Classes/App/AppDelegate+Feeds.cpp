// The tag list of the website in use, the side feeds (take-down list, keywords) and the in-app notice.
#include "Classes/App/AppDelegate.h"
#include "Classes/Model/APPNoteJson.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/HintOverlay.h"

namespace {

constexpr const char* kFeedRejectedLog = "feed %@ not cached: %@";
constexpr const char* kCacheWriteFailedLog = "feed cache write failed: %@";
constexpr const char* kNoticeOkButton = "OK";
constexpr const char* kNoInflateReason = "the bytes do not inflate (damaged, or past the inflate cap)";

// The shared tag list is replaced whole under this lock; a reader keeps the list it took.
std::mutex g_tagsMutex;
std::shared_ptr<TagsJson> g_tags;
// The tag-list link whose request is on its way: the home page and the drawer poll every 0.5 s while
// no list is held, and each poll must join that request instead of starting another.
std::optional<std::string> g_tagsRequestInFlight;

std::shared_ptr<TagsJson> currentTags() {
    std::lock_guard lock(g_tagsMutex);
    return g_tags;
}

void replaceTags(std::shared_ptr<TagsJson> tags) {
    std::lock_guard lock(g_tagsMutex);
    g_tags = std::move(tags);
}

// A tag list of inflated bytes; nothing unless they hold a JSON object.
std::shared_ptr<TagsJson> tagsOf(const std::optional<std::string>& inflated) {
    auto tags = TagsJson::initWithData(inflated);
    return tags && tags->dic() ? tags : nullptr;
}

std::shared_ptr<TagsJson> cachedTags(const std::optional<std::string>& link) {
    return tagsOf(ComicFileManager::getDataByJsonUrl(link));
}

void writeCache(const std::string& link, const std::string& bytes) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    if (!path) return;
    if (auto result = platform::writeFileAtomically(*path, bytes); !result)
        platform::log(kCacheWriteFailedLog, result.error.c_str());
}

std::string failureText(const platform::HttpResponse& response) {
    return response.error.empty() ? "status " + std::to_string(response.status) : response.error;
}

// The identities of the notices already shown; empty when the value is absent or holds anything but
// strings.
std::vector<std::string> seenNoticeIds() {
    std::vector<std::string> seen;
    auto stored = platform::Preferences::standard().objectForKey(AppDelegate::kAppNoteIdsKey);
    const auto* array = stored ? stored->asArray() : nullptr;
    if (!array) return seen;
    for (const auto& value : *array) {
        const std::string* id = value.asString();
        if (!id) return {};
        seen.push_back(*id);
    }
    return seen;
}

// Shows a notice unless its identity is among those already shown, and records it. The seen identities are
// read when the answer arrives, so two overlapping requests show a notice once.
void showNoticeOnce(const std::string& noteId, const std::optional<std::string>& title,
                    const std::optional<std::string>& message,
                    const std::function<void(platform::ui::AlertController&, int)>& clicked) {
    auto seen = seenNoticeIds();
    if (std::find(seen.begin(), seen.end(), noteId) != seen.end()) return;

    auto alert = platform::ui::AlertController::alertView(
        title, message, std::string(kNoticeOkButton), {}, AppDelegate::kInApplicationMessageTag,
        [clicked](platform::ui::AlertController& shown, int index) {
            if (clicked) clicked(shown, index);
        });
    // A first-visit hint showing when the notice arrives is read first: one dimming at a time.
    platform::ui::HintOverlay::whenNoneShows([alert] { alert->show(); });

    seen.push_back(noteId);
    platform::Value::Array ids(seen.begin(), seen.end());
    auto& preferences = platform::Preferences::standard();
    preferences.setObject(AppDelegate::kAppNoteIdsKey, platform::Value(std::move(ids)));
    preferences.synchronize();
}

} // namespace

std::shared_ptr<TagsJson> AppDelegate::sharedTagJson() {
    if (auto tags = currentTags()) return tags;
    if (auto cached = cachedTags(StaticParameters::taglistJlink())) {
        std::lock_guard lock(g_tagsMutex);
        // Another thread may have set a newer list meanwhile; that one stays.
        if (!g_tags) g_tags = cached;
        return g_tags;
    }
    requestComicTagsJson();
    return currentTags();
}

void AppDelegate::setTagJson(std::shared_ptr<TagsJson> tags) {
    replaceTags(std::move(tags));
}

void AppDelegate::requestComicTagsJson() {
    auto link = StaticParameters::taglistJlink();
    if (!link) return;
    {
        std::lock_guard lock(g_tagsMutex);
        if (g_tagsRequestInFlight == *link) return;
        g_tagsRequestInFlight = *link;
    }
    replaceTags(cachedTags(link));

    // The answer is inflated, read and cached on the worker that fetched it (a hostile one may inflate for
    // seconds before it is refused); the main thread only takes the list it made.
    platform::HttpClient::shared()->getThenOnMain(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), *link),
        [link = *link](platform::HttpResponse response) -> platform::HttpClient::MainStep {
            std::shared_ptr<TagsJson> tags;
            if (response.ok() && !response.body.empty()) {
                auto inflated = platform::inflate(response.body);
                tags = tagsOf(inflated);
                if (tags)
                    writeCache(link, response.body);
                else
                    platform::log(kFeedRejectedLog, link.c_str(),
                                  inflated ? "no tag list" : kNoInflateReason);
            } else if (!response.ok()) {
                platform::log(kFeedRejectedLog, link.c_str(), failureText(response).c_str());
            }
            // Bytes that are no tag list never replace the cached one: the fallback, read here as well.
            auto cached = tags ? nullptr : cachedTags(link);
            return [link, ok = response.ok(), empty = response.body.empty(), tags = std::move(tags),
                    cached = std::move(cached)] {
                {
                    std::lock_guard lock(g_tagsMutex);
                    if (g_tagsRequestInFlight == link) g_tagsRequestInFlight.reset();
                }
                // A list that arrives after a switch to another website belongs to the old one.
                if (StaticParameters::taglistJlink() != link || (ok && empty)) return;
                if (ok)
                    replaceTags(tags ? tags : cached);
                else if (!currentTags())
                    replaceTags(cached);
            };
        });
}

void AppDelegate::requestJsonByJlink(const std::optional<std::string>& jlink) {
    if (!jlink) return;
    platform::dispatchGlobal([link = *jlink] {
        platform::HttpResponse response = platform::HttpClient::shared()->get(
            Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), link));
        if (!response.ok() || response.body.empty()) {
            platform::log(kFeedRejectedLog, link.c_str(), failureText(response).c_str());
            return;
        }
        // An error page served as 200 must not replace a good take-down or keyword list.
        auto inflated = platform::inflate(response.body);
        auto document = inflated ? platform::parseJson(*inflated) : std::nullopt;
        if (!document || !document->is_array()) {
            platform::log(kFeedRejectedLog, link.c_str(), inflated ? "no JSON array" : kNoInflateReason);
            return;
        }
        writeCache(link, response.body);
    });
}

std::string AppDelegate::inApplicationMessageUrl() {
    return platform::MirrorSettings::link(platform::ConfigMirror::Main, kNoticeFile);
}

void AppDelegate::requestInApplicationMessage(
    std::function<void(platform::ui::AlertController&, int buttonIndex)> clicked) {
    platform::HttpRequest request;
    request.url = inApplicationMessageUrl();
    platform::HttpClient::shared()->getThenOnMain(
        std::move(request),
        [clicked = std::move(clicked)](platform::HttpResponse response) -> platform::HttpClient::MainStep {
            if (!response.ok() || response.body.empty()) return nullptr;
            // Parsed as it comes, without inflating, on the worker that fetched it.
            APPNoteJson note(response.body);
            auto noteId = note.noteId();
            auto message = note.noteMessage();
            auto title = note.noteTitle();
            if (!noteId || !message || !note.isValid()) return nullptr;
            return [clicked, noteId = *noteId, message, title] {
                showNoticeOnce(noteId, title, message, clicked);
            };
        });
}

void AppDelegate::resetFeedsState() {
    replaceTags(nullptr);
    {
        std::lock_guard lock(g_tagsMutex);
        g_tagsRequestInFlight.reset();
    }
}
