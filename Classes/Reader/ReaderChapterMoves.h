#pragma once

#include <cstddef>
#include <cstdint>

// Whether the reader can move to the neighbouring chapter: one rule per opener kind, for the moves by
// leaving and in place alike. The detail screen's reader counts chapters by number (volumeId, 0 = the
// oldest); the downloads screen's by its row among the comic's downloaded chapters. Pure.
class ReaderChapterMoves final {
public:
    ReaderChapterMoves() = delete;

    enum class Move {
        Exists,     // go
        AtEnd,      // the comic's first or last chapter: the reader stays and says so
        OutOfRange, // a position outside the chapters: nothing happens
    };

    struct Position {
        bool isFromDownloader = false;
        int64_t volumeId = 0;
        int64_t volIndexInDownloadedComicItem = 0;
        int64_t countOfVlolumes = 0;
    };

    static Move next(const Position& p);
    static Move previous(const Position& p);

    // The toast's text size: larger for short texts, larger on tablets.
    static double toastFontSize(size_t textLength, bool isPad);
};
