#pragma once

#include <memory>
#include <string>

class ComicBookItem;

// What an opener hands the comic detail screen (storyboard scene "comicDetailVC") before it is
// pushed. Openers instantiate the scene, cast it to this interface and set the values they have; a
// screen opened without a website takes the website in use.
class ComicDetailOpening {
public:
    static constexpr const char* kSceneIdentifier = "comicDetailVC";

    virtual ~ComicDetailOpening() = default;
    virtual void setComicCoverUrl(const std::string& url) = 0;
    virtual void setComicName(const std::string& name) = 0;
    virtual void setComicDetailUrl(const std::string& url) = 0;
    virtual void setLatestUpdateVolumeName(const std::string& name) = 0;
    virtual void setComicWebsite(const std::string& website) = 0;
    // YES: the screen goes straight on to continue reading when it is shown (shelf and history tiles).
    virtual void setIsFromComicShelf(bool fromShelf) = 0;
    virtual void setComicItem(const std::shared_ptr<ComicBookItem>& item) = 0;
};
