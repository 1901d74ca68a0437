/*
 * Pure helpers for the downloads list: they turn a chapter's counts into a row's text, progress
 * and kind, pick the header state by priority, build the index paths to insert and delete when a
 * comic's section opens or closes, and map the stored thread count to and from the picker row.
 */
#include "Classes/Detail/DownloadsListState.h"

#include <cstdio>

#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Model/DownloadedVolume.h"

using platform::ui::IndexPath;
using platform::ui::TableViewRowAnimation;

std::string DownloadsListState::percentText(int64_t obtained, int64_t pages) {
    // Integer division truncates, so 2 of 3 pages gives 66%; zero pages gives 0%.
    const int64_t percent = pages > 0 ? obtained * 100 / pages : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
    return text;
}

DownloadsListState::Row DownloadsListState::row(DownloadedVolume& volume) {
    // Clamps an overcount in the volume itself, so the percent never passes 100 and Done can still
    // be reached.
    if (volume.downloadedPageCount() > volume.pageNum()) volume.setDownloadedPageCount(volume.pageNum());
    Row r;
    r.percentText = percentText(volume.downloadedPageCount(), volume.pageNum());
    r.progress = volume.pageNum() > 0 ? static_cast<double>(volume.downloadedPageCount()) /
                                            static_cast<double>(volume.pageNum())
                                      : 0.0;
    // Failed wins over a complete count, and a complete count wins over paused.
    if (volume.isFailed())
        r.kind = RowKind::Failed;
    else if (volume.downloadedPageCount() == volume.pageNum())
        r.kind = RowKind::Done;
    else if (volume.paused())
        r.kind = RowKind::Paused;
    else
        r.kind = RowKind::Waiting;
    return r;
}

DownloadsListState::HeaderKind DownloadsListState::header(const HeaderFacts& f) {
    if (f.editing) return HeaderKind::Editing;
    if (f.waiting) return HeaderKind::Waiting;
    if (f.paused) return HeaderKind::Paused;
    if (f.downloading) return HeaderKind::Downloading;
    if (f.allDone) return HeaderKind::AllDone;
    return HeaderKind::None;
}

DownloadsListState::SectionMove DownloadsListState::open(int opening, int openingRows,
                                                         std::optional<int> open, int openRows) {
    SectionMove move;
    for (int r = 0; r < openingRows; ++r)
        move.inserts.push_back({opening, r});
    if (open)
        for (int r = 0; r < openRows; ++r)
            move.deletes.push_back({*open, r});
    // The opening section's rows slide in from the top when it lies above the open one or none is
    // open, else from the bottom, and the deleted rows go the opposite way.
    if (!open || opening < *open) {
        move.insertAnimation = TableViewRowAnimation::Top;
        move.deleteAnimation = TableViewRowAnimation::Bottom;
    } else {
        move.insertAnimation = TableViewRowAnimation::Bottom;
        move.deleteAnimation = TableViewRowAnimation::Top;
    }
    return move;
}

DownloadsListState::SectionMove DownloadsListState::close(int section, int rows) {
    SectionMove move;
    for (int r = 0; r < rows; ++r)
        move.deletes.push_back({section, r});
    move.deleteAnimation = TableViewRowAnimation::Top;
    return move;
}

std::optional<int> DownloadsListState::openSectionAfterDeleting(std::optional<int> open, int deleted) {
    // Deleting the open section closes it; deleting one above it shifts its index down, so open 3
    // after deleting 1 becomes 2.
    if (!open || *open == deleted) return std::nullopt;
    if (deleted < *open) return *open - 1;
    return open;
}

int DownloadsListState::threadPickerRow(int64_t stored) {
    // Stored values 1 to 6 map to rows 0 to 5; anything else, an unset 0 included, shows row 0.
    if (stored >= 1 && stored <= ComicDownloader::kMaxThreadCount) return static_cast<int>(stored - 1);
    return 0;
}

std::optional<int64_t> DownloadsListState::threadCountForRow(int row) {
    const int64_t count = static_cast<int64_t>(row) + 1;
    if (count >= 1 && count <= ComicDownloader::kMaxThreadCount) return count;
    return std::nullopt;
}
