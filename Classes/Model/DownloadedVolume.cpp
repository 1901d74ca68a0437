/*
 * Writes and reads a DownloadedVolume's seven fields under fixed archive keys. initWithCoder reads
 * back the same keys that encodeWithCoder writes. Renaming a key therefore stops values in
 * existing archives from being read under it.
 */
#include "Classes/Model/DownloadedVolume.h"

namespace {
constexpr const char* kDownloadPausedKey = "kDownloadPaused";
constexpr const char* kDownloadedVolumeCountKey = "kDownloadedVolumeCount";
constexpr const char* kDownloadedVolumeNameKey = "kDownloadedVolumeName";
constexpr const char* kDownloadedVolumeIdKey = "kDownloadedVolumeId";
constexpr const char* kDownloadedVolumeNumKey = "kDownloadedVolumeNum";
// This key stores m_failedCount, which isFailed compares against kMaxFailedCount.
constexpr const char* kDownloadFnKey = "kDownloadFn";
constexpr const char* kDownloadedChJlinkKey = "kDownloadedChJlink";
} // namespace

void DownloadedVolume::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeBool(kDownloadPausedKey, m_paused);
    coder.encodeInt64(kDownloadedVolumeCountKey, m_downloadedPageCount);
    coder.encodeString(kDownloadedVolumeNameKey, m_downloadedVolName);
    // The "Id" key holds the chapter number and the "Num" key holds the page number. initWithCoder
    // must keep exactly these pairings.
    coder.encodeInt64(kDownloadedVolumeIdKey, m_volumeId);
    coder.encodeInt64(kDownloadedVolumeNumKey, m_pageNum);
    coder.encodeInt64(kDownloadFnKey, m_failedCount);
    coder.encodeString(kDownloadedChJlinkKey, m_chJlink);
}

std::shared_ptr<DownloadedVolume> DownloadedVolume::initWithCoder(platform::KeyedUnarchiver& coder) {
    // Starts from a default volume and overwrites every field from the archive.
    auto volume = std::make_shared<DownloadedVolume>();
    volume->m_paused = coder.decodeBool(kDownloadPausedKey);
    volume->m_downloadedPageCount = coder.decodeInt64(kDownloadedVolumeCountKey);
    volume->m_downloadedVolName = coder.decodeString(kDownloadedVolumeNameKey);
    volume->m_volumeId = coder.decodeInt64(kDownloadedVolumeIdKey);
    volume->m_pageNum = coder.decodeInt64(kDownloadedVolumeNumKey);
    volume->m_failedCount = coder.decodeInt64(kDownloadFnKey);
    volume->m_chJlink = coder.decodeString(kDownloadedChJlinkKey);
    return volume;
}
