/*
 * Performs a website switch in a fixed order and reports each stage through the optional onStep
 * callback. switchTo looks up the website record, adds its language and loads the tag list before
 * touching any shared state. Only then does it set the website in use and share the tag list.
 * After that it posts the switch notification, so observers already see the new website and tags,
 * and finally updates the index store. finish, called afterwards, sets the image loader header
 * from the website now in use.
 */
#include "Classes/Catalogue/SourceSwitch.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

using platform::Value;

void SourceSwitch::step(const char* name) const {
    if (onStep) onStep(name);
}

SourceSwitch::Outcome SourceSwitch::switchTo(const std::shared_ptr<const AppEntrance>& configuration,
                                             int64_t section, int64_t row, bool fromSearch) const {
    // The configuration is shared with every screen and never changes; "lan" goes on our own copy of
    // the website's record, the one that is stored.
    auto record = configuration ? configuration->websiteDicByLanIndex(section, row) : std::nullopt;
    std::shared_ptr<TagsJson> tags;
    if (record) {
        if (auto lan = configuration->languageByIndex(section)) (*record)[kLanKey] = Value(*lan);
        const std::string link = Value(*record).stringOr(kTagsJlinkKey);
        // A record without a tag-list link leaves tags null, and the switch ends as NoTagList.
        if (!link.empty()) {
            auto body = Common::urlCollectionSynchronousWithRefer(StaticParameters::getMangaRefer(), link);
            // A failed download and a failed inflate both fall back to the cached document for the
            // same link.
            std::optional<std::string> data = body ? platform::inflate(*body) : std::nullopt;
            if (!data) data = ComicFileManager::getDataByJsonUrl(link);
            tags = TagsJson::initWithData(data);
        }
    }
    step("tagList");

    // A document that parses but offers zero recommended tags is told apart from one that could
    // not be read by whether it has a dictionary.
    if (!record || !tags || tags->countOfRecommends() == 0) {
        step("failed");
        if (!record) return Outcome::NoWebsite;
        return tags && tags->dic() ? Outcome::NoRecommendedTags : Outcome::NoTagList;
    }

    StaticParameters::setWebsiteInUseDic(*record);
    step("websiteInUseDic");
    AppDelegate::setTagJson(tags);
    step("setTagJson");
    // Delivered on this thread; observers that touch screens move to the main queue themselves.
    platform::NotificationCenter::defaultCenter().post(kSwitchWebsiteNotification,
                                                       {{kFromSearchVCKey, Value(fromSearch)}});
    step("br_switch_website");
    AppDelegate::handleSwitchIndexStore();
    step("handleSwitchIndexStore");
    return Outcome::Switched;
}

void SourceSwitch::finish(const std::shared_ptr<const AppEntrance>& configuration) const {
    step("done");
    auto inUse = StaticParameters::websiteInUse();
    // With no website in use or no configuration, the loader header is given nullopt.
    AppDelegate::setImageLoaderHeader(inUse && configuration ? configuration->coverRefByWebsite(*inUse)
                                                             : std::nullopt);
    step("setImageLoaderHeader");
}
