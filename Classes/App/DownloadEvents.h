#pragma once

// What the download engine reports for someone to show; the engine itself shows nothing.
enum class DownloadEvent {
    // A page could not be written with less than the engine's minimum free space left: every download
    // is paused (and the pause stored).
    DiskFull,
    // A pass ended and every queued chapter is downloaded.
    AllDone,
};

// Hears the download engine's events on the main thread.
class DownloadEventListener {
public:
    virtual ~DownloadEventListener() = default;
    virtual void downloadEventReported(DownloadEvent event) = 0;
};
