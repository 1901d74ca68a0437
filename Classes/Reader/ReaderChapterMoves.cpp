/*
 * Decides whether the reader can step to the next or previous chapter, using the downloads row or
 * the volume number as the index depending on the opener, and sizes the toast's text.
 */
#include "Classes/Reader/ReaderChapterMoves.h"

namespace {

int64_t indexOf(const ReaderChapterMoves::Position& p) {
    return p.isFromDownloader ? p.volIndexInDownloadedComicItem : p.volumeId;
}

} // namespace

ReaderChapterMoves::Move ReaderChapterMoves::next(const Position& p) {
    const int64_t i = indexOf(p);
    if (i < 0 || i >= p.countOfVlolumes) return Move::OutOfRange;
    return i + 1 < p.countOfVlolumes ? Move::Exists : Move::AtEnd;
}

ReaderChapterMoves::Move ReaderChapterMoves::previous(const Position& p) {
    const int64_t i = indexOf(p);
    // Zero is checked before the range, so with no chapters previous reports AtEnd while next
    // reports OutOfRange.
    if (i == 0) return Move::AtEnd;
    if (i < 0 || i >= p.countOfVlolumes) return Move::OutOfRange;
    return Move::Exists;
}

double ReaderChapterMoves::toastFontSize(size_t textLength, bool isPad) {
    if (textLength < 9) return isPad ? 30 : 25;
    return isPad ? 25 : 20;
}
