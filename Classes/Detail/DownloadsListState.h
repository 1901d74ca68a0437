#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

class DownloadedVolume;

// The rules behind the downloads screen's rows, headers and section moves, free of views so they can be
// checked at their edges.
class DownloadsListState final {
public:
    // How a chapter row shows, by the first state that matches.
    enum class RowKind { Failed, Done, Paused, Waiting };
    struct Row {
        RowKind kind = RowKind::Waiting;
        std::string percentText; // "%d%%"
        double progress = 0;     // 0...1, 0 for a chapter of no pages
    };
    // Builds the row of a chapter record. A record counting more pages than the chapter has is lowered
    // to the chapter's pages (the record itself changes).
    static Row row(DownloadedVolume& volume);
    // "%d%%" of obtained × 100 / pages in integer division; "0%" for no pages.
    static std::string percentText(int64_t obtained, int64_t pages);

    // What a comic's header shows, by the first state that matches.
    enum class HeaderKind { Editing, Waiting, Paused, Downloading, AllDone, None };
    struct HeaderFacts {
        bool editing = false;
        bool waiting = false;
        bool paused = false;
        bool downloading = false;
        bool allDone = false;
    };
    static HeaderKind header(const HeaderFacts& facts);
    // Whether the header shows its page counts and radial progress in that state.
    static bool showsProgress(HeaderKind kind) {
        return kind == HeaderKind::Waiting || kind == HeaderKind::Paused || kind == HeaderKind::Downloading;
    }

    // The table changes that open section `opening` (of `openingRows` rows) while `open` (of `openRows`
    // rows) may be open: the new rows come in from the top and the old ones leave towards the bottom
    // when nothing was open or the new section lies above; the other way round otherwise.
    struct SectionMove {
        std::vector<platform::ui::IndexPath> inserts;
        std::vector<platform::ui::IndexPath> deletes;
        platform::ui::TableViewRowAnimation insertAnimation = platform::ui::TableViewRowAnimation::Top;
        platform::ui::TableViewRowAnimation deleteAnimation = platform::ui::TableViewRowAnimation::Bottom;
    };
    static SectionMove open(int opening, int openingRows, std::optional<int> open, int openRows);
    // Closing removes the section's rows upwards.
    static SectionMove close(int section, int rows);

    // The open section after comic `deleted` was removed: none when it was the open one, one less
    // when it lay above.
    static std::optional<int> openSectionAfterDeleting(std::optional<int> open, int deleted);

    // The thread picker's row for a stored "downloadThread" (the first row outside 1...6), and the value
    // a confirmed row stores (nothing outside 1...6).
    static int threadPickerRow(int64_t stored);
    static std::optional<int64_t> threadCountForRow(int row);
};
