#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ComicReaderViewController;

// What the reader tells its opener (the comic detail screen or the downloads screen). Guarded methods
// are sent only when the matching responds query says yes; the others are sent unconditionally and the
// opener that relies on them implements them.
class ComicReaderViewControllerDelegate {
public:
    virtual ~ComicReaderViewControllerDelegate() = default;

    // Required: open a new reader on that chapter at page 0 (sent after the reader popped itself).
    virtual void goToVolume(int64_t volumeId) = 0;

    // Guarded. Type 1: reading progress; 2: bookmark added; 3: bookmark removed.
    virtual bool respondsToComicReaderByPageId() const { return false; }
    virtual void comicReaderByPageId(int64_t /*pageId*/, int64_t /*chapterId*/,
                                     const std::string& /*chapterName*/, uint64_t /*type*/) {}

    // Unguarded: YES when that page is a bookmark of the favourite.
    virtual bool comicReaderIsBookmarkByPageIdByPageId(int64_t /*page*/, const std::string& /*chapterName*/) {
        return false;
    }

    // Guarded: the opener's in-memory continue-reading entry follows the page.
    virtual bool respondsToUpdateHistoryItemByPageId() const { return false; }
    virtual void updateHistoryItemByPageId(int64_t /*page*/, const std::string& /*chapterName*/) {}

    // Unguarded: the downloads screen opens the next / previous downloaded chapter.
    virtual void goToNextVol() {}
    virtual void goToPreviousVol() {}
    // Unguarded: open the previous chapter at its last page; nullopt from a reader opened by the
    // downloads screen.
    virtual void slideToPreVol(std::optional<int64_t> /*volumeId*/) {}

    // Guarded: the comic is in the favourites store afterwards.
    virtual bool respondsToAddToShelf() const { return false; }
    virtual void addToShelf() {}

    // Guarded: the name and page-list link of a chapter, for an in-place chapter change.
    virtual bool respondsToGetChName() const { return false; }
    virtual std::optional<std::string> getChName(int64_t /*volumeId*/) { return std::nullopt; }
    virtual bool respondsToGetJlink() const { return false; }
    virtual std::optional<std::string> getJlink(int64_t /*volumeId*/) { return std::nullopt; }

    // Unguarded: the downloads screen re-fills the reader's contract for the following (next) or
    // preceding downloaded chapter, or leaves it unchanged at either end.
    virtual void preperJumpChapterInDownload(ComicReaderViewController& /*reader*/, bool /*nextChapter*/) {}
};
