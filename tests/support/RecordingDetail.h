#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/App/ComicDetailOpening.h"
#include "Classes/Model/ComicBookItem.h"
#include "platform/ui/ViewController.h"

// The detail scene as openers see it: records what it was handed (nothing set stays empty).
class RecordingDetail final : public platform::ui::ViewController, public ComicDetailOpening {
public:
    void setComicCoverUrl(const std::string& url) override { cover = url; }
    void setComicName(const std::string& n) override { name = n; }
    void setComicDetailUrl(const std::string& url) override { detailUrl = url; }
    void setLatestUpdateVolumeName(const std::string& n) override { latest = n; }
    void setComicWebsite(const std::string& w) override { website = w; }
    void setIsFromComicShelf(bool f) override { fromShelf = f; }
    void setComicItem(const std::shared_ptr<ComicBookItem>& i) override { item = i; }

    std::optional<std::string> cover, name, detailUrl, latest, website;
    std::optional<bool> fromShelf;
    std::shared_ptr<ComicBookItem> item;
};
