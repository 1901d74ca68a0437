#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ChapterJson;
class ComicReaderViewControllerDelegate;
class DetailJson;
class DownloadedVolume;

// The values an opener hands the chapter reader before its view loads (and, for the downloads
// screen's in-place chapter change, while it is open). The reader reads them at load and at each
// chapter change.
struct ComicReaderOpening {
    std::string jLink;       // link of the chapter's page list ("cJLink")
    std::string chapterName; // "cName": prefix of the page files, name in every call-back
    int64_t volumeId = 0;    // chapter number, 0 = oldest
    int64_t toPageNum = 0;   // start page; outside the chapter's pages opens page 0
    bool isSlideToPre = false;
    int64_t countOfVlolumes = 0;
    bool isDescendingOrder = false; // stored only
    bool isFavorited = false;
    bool isLandscapeVol = false; // split display: each page image is two display pages
    std::weak_ptr<DownloadedVolume> downloadedVol;
    bool needSplashNav = false; // full screen 1.8 s after load instead of at once
    std::weak_ptr<DetailJson> detailJson;
    std::string comicName;
    std::string comicWebsite;
    std::shared_ptr<ChapterJson> comicVolume; // page list handed over by the downloads screen
    bool isFromDownloader = false;
    int64_t volIndexInDownloadedComicItem = 0;
    std::weak_ptr<ComicReaderViewControllerDelegate> comicReaderViewControllerDelegate;
};
