#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AppEntrance;

// The website switch without its screen: fetches the chosen website's tag list (the cached copy when
// the download fails), and, when it offers a recommended tag, makes the website the one in use, shares
// its tag list, announces the switch ("br_switch_website") and brings its index up to date. Runs off
// the main thread; the caller shows the outcome.
class SourceSwitch final {
public:
    enum class Outcome {
        // The website is in use now; finish() completes the switch.
        Switched,
        // The configuration names no website at that place.
        NoWebsite,
        // Neither the download nor the cache gave a readable tag-list document.
        NoTagList,
        // The tag list offers no recommended tag: such a website cannot be browsed.
        NoRecommendedTags,
    };

    static constexpr const char* kSwitchWebsiteNotification = "br_switch_website";
    static constexpr const char* kFromSearchVCKey = "fromSearchVC";
    static constexpr const char* kLanKey = "lan";
    static constexpr const char* kTagsJlinkKey = "tagsJlink";

    // Told after each step, on the thread that took it: "tagList", "failed", "websiteInUseDic",
    // "setTagJson", "br_switch_website", "handleSwitchIndexStore", then from finish() "done",
    // "setImageLoaderHeader".
    std::function<void(const std::string& step)> onStep;

    // Switches to website `row` of language `section` of the configuration. Nothing changes unless the
    // outcome is Switched.
    Outcome switchTo(const std::shared_ptr<const AppEntrance>& configuration, int64_t section, int64_t row,
                     bool fromSearch) const;
    // After the screen has shown the switch: the cover images ask with the new website's referer.
    void finish(const std::shared_ptr<const AppEntrance>& configuration) const;

private:
    void step(const char* name) const;
};
