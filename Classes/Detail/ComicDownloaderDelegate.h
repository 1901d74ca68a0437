#pragma once

#include <cstdint>
#include <memory>

#include "Classes/App/DownloadEvents.h"

class DownloadedVolume;

// The download engine's progress listener: the downloads screen while it is on screen.
class ComicDownloaderDelegate : public DownloadEventListener {
public:
    ~ComicDownloaderDelegate() override;

    // On the main thread: an event of the engine (disk full, all done). While a delegate is set the
    // all-done toast is its to show.
    void downloadEventReported(DownloadEvent) override {}

    // On the main thread: the chapter's counts changed. The comic index is the comic's position in the
    // downloads store at the moment of the report, the chapter index the one the chapter started with.
    virtual void progressRefreshByVol(const std::shared_ptr<DownloadedVolume>& volume, int64_t comicItemIndex,
                                      int64_t volIndex) = 0;
};
