#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Reader/ComicReaderOpening.h"
#include "Classes/Reader/ComicReaderViewControllerDelegate.h"
#include "platform/ui/ViewController.h"

// The chapter reader: storyboard scene "comicReader" of both main storyboards, pushed by the comic
// detail screen (segues "comicReader" and "comicReaderNoAnimation") and by the downloads screen. The
// opener fills the opening contract below before the view loads and makes itself the delegate.
class ComicReaderViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kSceneIdentifier = "comicReader";
    // Registers the scene in "Main_iPhone" and "Main_iPad".
    static void registerScenes();

    ComicReaderViewController();
    ~ComicReaderViewController() override;

    // ---- Opening contract ----
    const ComicReaderOpening& opening() const { return m_opening; }

    const std::string& jLink() const { return m_opening.jLink; }
    void setJLink(std::string v) { m_opening.jLink = std::move(v); }
    const std::string& chapterName() const { return m_opening.chapterName; }
    void setChapterName(std::string v) { m_opening.chapterName = std::move(v); }
    int64_t volumeId() const { return m_opening.volumeId; }
    void setVolumeId(int64_t v) { m_opening.volumeId = v; }
    int64_t toPageNum() const { return m_opening.toPageNum; }
    void setToPageNum(int64_t v) { m_opening.toPageNum = v; }
    bool isSlideToPre() const { return m_opening.isSlideToPre; }
    void setIsSlideToPre(bool v) { m_opening.isSlideToPre = v; }
    int64_t countOfVlolumes() const { return m_opening.countOfVlolumes; }
    void setCountOfVlolumes(int64_t v) { m_opening.countOfVlolumes = v; }
    bool isDescendingOrder() const { return m_opening.isDescendingOrder; }
    void setIsDescendingOrder(bool v) { m_opening.isDescendingOrder = v; }
    bool isFavorited() const { return m_opening.isFavorited; }
    void setIsFavorited(bool v) { m_opening.isFavorited = v; }
    bool isLandscapeVol() const { return m_opening.isLandscapeVol; }
    void setIsLandscapeVol(bool v) { m_opening.isLandscapeVol = v; }
    std::shared_ptr<DownloadedVolume> downloadedVol() const { return m_opening.downloadedVol.lock(); }
    void setDownloadedVol(const std::shared_ptr<DownloadedVolume>& v) { m_opening.downloadedVol = v; }
    bool needSplashNav() const { return m_opening.needSplashNav; }
    void setNeedSplashNav(bool v) { m_opening.needSplashNav = v; }
    std::shared_ptr<DetailJson> detailJson() const { return m_opening.detailJson.lock(); }
    void setDetailJson(const std::shared_ptr<DetailJson>& v) { m_opening.detailJson = v; }
    const std::string& comicName() const { return m_opening.comicName; }
    void setComicName(std::string v) { m_opening.comicName = std::move(v); }
    const std::string& comicWebsite() const { return m_opening.comicWebsite; }
    void setComicWebsite(std::string v) { m_opening.comicWebsite = std::move(v); }
    const std::shared_ptr<ChapterJson>& comicVolume() const { return m_opening.comicVolume; }
    void setComicVolume(std::shared_ptr<ChapterJson> v) { m_opening.comicVolume = std::move(v); }
    bool isFromDownloader() const { return m_opening.isFromDownloader; }
    void setIsFromDownloader(bool v) { m_opening.isFromDownloader = v; }
    int64_t volIndexInDownloadedComicItem() const { return m_opening.volIndexInDownloadedComicItem; }
    void setVolIndexInDownloadedComicItem(int64_t v) { m_opening.volIndexInDownloadedComicItem = v; }
    std::shared_ptr<ComicReaderViewControllerDelegate> comicReaderViewControllerDelegate() const {
        return m_opening.comicReaderViewControllerDelegate.lock();
    }
    void setComicReaderViewControllerDelegate(const std::shared_ptr<ComicReaderViewControllerDelegate>& v) {
        m_opening.comicReaderViewControllerDelegate = v;
    }

protected:
    ComicReaderOpening m_opening;
};
