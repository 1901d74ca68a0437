#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// One chapter queued or stored for offline reading. Changed on the main thread only, as every library
// record (see ComicBooksManager).
class DownloadedVolume final : public platform::Coding {
public:
    static constexpr const char* kClassName = "DownloadedVolume";
    // More unsuccessful attempts than this and the chapter counts as failed.
    static constexpr int64_t kMaxFailedCount = 5;

    bool paused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    int64_t downloadedPageCount() const { return m_downloadedPageCount; }
    void setDownloadedPageCount(int64_t count) { m_downloadedPageCount = count; }
    // The chapter's name ("cName"); its page files are named after it.
    const std::optional<std::string>& downloadedVolName() const { return m_downloadedVolName; }
    void setDownloadedVolName(std::optional<std::string> name) { m_downloadedVolName = std::move(name); }
    // The chapter's number (0 = the oldest chapter).
    int64_t volumeId() const { return m_volumeId; }
    void setVolumeId(int64_t volumeId) { m_volumeId = volumeId; }
    int64_t pageNum() const { return m_pageNum; }
    void setPageNum(int64_t pageNum) { m_pageNum = pageNum; }
    int64_t failedCount() const { return m_failedCount; }
    void setFailedCount(int64_t count) { m_failedCount = count; }
    // The chapter's page-list link ("cJLink").
    const std::optional<std::string>& chJlink() const { return m_chJlink; }
    void setChJlink(std::optional<std::string> link) { m_chJlink = std::move(link); }

    bool isFailed() const { return m_failedCount > kMaxFailedCount; }
    void clearFailed() { m_failedCount = 0; }

    std::shared_ptr<DownloadedVolume> copy() const { return std::make_shared<DownloadedVolume>(*this); }

    std::vector<std::string> archiveClassNames() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<DownloadedVolume> initWithCoder(platform::KeyedUnarchiver& coder);

private:
    bool m_paused = false;
    int64_t m_downloadedPageCount = 0;
    std::optional<std::string> m_downloadedVolName;
    int64_t m_volumeId = 0;
    int64_t m_pageNum = 0;
    int64_t m_failedCount = 0;
    std::optional<std::string> m_chJlink;
};
