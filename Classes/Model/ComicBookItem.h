#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookmark.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// The library record of one comic; the favourites, history and downloads stores each keep their own.
// Changed on the main thread only (see ComicBooksManager); other threads read it.
class ComicBookItem final : public platform::Coding {
public:
    static constexpr const char* kClassName = "ComicBookItem";
    using Bookmarks = std::vector<std::shared_ptr<ComicBookmark>>;
    using DownloadedVolumes = std::vector<std::shared_ptr<DownloadedVolume>>;

    // The classes a library archive may hold.
    static const platform::KeyedUnarchiver::Registry& archiveRegistry();

    // The comic's detail-document link: the record's identity within a store.
    const std::optional<std::string>& comicUrl() const { return m_comicUrl; }
    void setComicUrl(std::optional<std::string> v) { m_comicUrl = std::move(v); }
    const std::optional<std::string>& website() const { return m_website; }
    void setWebsite(std::optional<std::string> v) { m_website = std::move(v); }
    const std::optional<std::string>& comicName() const { return m_comicName; }
    void setComicName(std::optional<std::string> v) { m_comicName = std::move(v); }
    // The newest chapter known for the comic.
    const std::optional<std::string>& comicRecentUpdate() const { return m_comicRecentUpdate; }
    void setComicRecentUpdate(std::optional<std::string> v) { m_comicRecentUpdate = std::move(v); }
    const std::optional<std::string>& comicCoverUrl() const { return m_comicCoverUrl; }
    void setComicCoverUrl(std::optional<std::string> v) { m_comicCoverUrl = std::move(v); }
    const std::optional<std::string>& recordChapterName() const { return m_recordChapterName; }
    void setRecordChapterName(std::optional<std::string> v) { m_recordChapterName = std::move(v); }
    int64_t recordChapter() const { return m_recordChapter; }
    void setRecordChapter(int64_t v) { m_recordChapter = v; }
    int64_t recordPage() const { return m_recordPage; }
    void setRecordPage(int64_t v) { m_recordPage = v; }
    int64_t recordAllPage() const { return m_recordAllPage; }
    void setRecordAllPage(int64_t v) { m_recordAllPage = v; }
    // When the comic was last read; absent when never read.
    const std::optional<platform::Date>& readedDate() const { return m_readedDate; }
    void setReadedDate(std::optional<platform::Date> v) { m_readedDate = v; }

    // In the order they were added.
    Bookmarks& bookmarkArray() { return m_bookmarkArray; }
    const Bookmarks& bookmarkArray() const { return m_bookmarkArray; }
    void setBookmarkArray(Bookmarks v) { m_bookmarkArray = std::move(v); }
    // Names of the chapters opened or marked as read.
    std::set<std::string>& readedChSet() { return m_readedChSet; }
    const std::set<std::string>& readedChSet() const { return m_readedChSet; }
    void setReadedChSet(std::set<std::string> v) { m_readedChSet = std::move(v); }
    // Absent on a new record until its first chapter is queued; a loaded record always has one.
    std::optional<DownloadedVolumes>& downloadedVolumesArray() { return m_downloadedVolumesArray; }
    const std::optional<DownloadedVolumes>& downloadedVolumesArray() const {
        return m_downloadedVolumesArray;
    }
    void setDownloadedVolumesArray(std::optional<DownloadedVolumes> v) {
        m_downloadedVolumesArray = std::move(v);
    }

    bool hasNew() const { return m_hasNew; }
    void setHasNew(bool v) { m_hasNew = v; }
    bool isOnGoing() const { return m_isOnGoing; }
    void setIsOnGoing(bool v) { m_isOnGoing = v; }
    // Kept in memory only: the download engine found nothing left to fetch.
    bool isDownloadFinished() const { return m_isDownloadFinished; }
    void setIsDownloadFinished(bool v) { m_isDownloadFinished = v; }

    // A copy that shares nothing with this record (bookmarks and chapters copied too).
    std::shared_ptr<ComicBookItem> copy() const;

    std::vector<std::string> archiveClassNames() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<ComicBookItem> initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::optional<std::string> m_comicUrl;
    std::optional<std::string> m_website;
    std::optional<std::string> m_comicName;
    std::optional<std::string> m_comicRecentUpdate;
    std::optional<std::string> m_comicCoverUrl;
    std::optional<std::string> m_recordChapterName;
    int64_t m_recordChapter = 0;
    int64_t m_recordPage = 0;
    int64_t m_recordAllPage = 0;
    std::optional<platform::Date> m_readedDate;
    Bookmarks m_bookmarkArray;
    std::set<std::string> m_readedChSet;
    std::optional<DownloadedVolumes> m_downloadedVolumesArray;
    bool m_hasNew = false;
    bool m_isOnGoing = false;
    bool m_isDownloadFinished = false;
};
