#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"

class ComicReaderViewController;

// The continual strip: every page of the chapter one under the other in a vertical collection view, sized
// from the page files' headers and filled from the files off the main thread. It answers the collection
// view for the reader and tells the reader of page turns, end drags and double taps. Main thread.
class ReaderStrip final : public platform::ui::CollectionViewDataSource,
                          public platform::ui::CollectionViewDelegate,
                          public std::enable_shared_from_this<ReaderStrip> {
public:
    // Builds the strip over the reader's view (behind the chrome) and opens it at `startRow` (clamped).
    static std::shared_ptr<ReaderStrip> create(const std::shared_ptr<ComicReaderViewController>& reader,
                                               int64_t startRow);
    ~ReaderStrip() override;

    const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return m_collectionView; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& doubleTap() const { return m_doubleTap; }
    void remove();

    // The row under the middle of the reader's view; else the first visible row; else the last row.
    int64_t indexPathForCenterItem() const;
    // The current row by the offset rule (top and bottom edges, else the centre item).
    int64_t currentRow() const;
    // Puts a row at the top without animation (rotation and start).
    void scrollToRowAtTop(int64_t row);

    // The pipeline's news of one page file: progress on its rows' rings, and the rows reloaded once written.
    void pageProgress(int64_t imageIndex, int tenths);
    void pageImageArrived(int64_t imageIndex);

    // The page file's pixel size from its header only; nullopt when missing, unreadable or beyond the
    // decode limits.
    static std::optional<platform::ui::Size> getImageSizeWithoutLoading(const std::string& path);

    void handleDoubleTap(platform::ui::Point locationInStrip);

    // Data source and layout.
    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  platform::ui::IndexPath ip) override;
    std::optional<platform::ui::EdgeInsets> insetForSection(platform::ui::CollectionView&, int) override {
        return platform::ui::EdgeInsets{};
    }
    // Reports.
    void didEndDisplayingCell(platform::ui::CollectionView&, platform::ui::CollectionViewCell& cell,
                              platform::ui::IndexPath ip) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    // Decodes started and not yet back on the main thread (for tests and the benchmark).
    int decodesInFlight() const { return *m_inFlight; }
    // Page decodes that ran on the main thread, process-wide (the benchmark's check that none do).
    static int64_t mainThreadDecodes();

private:
    explicit ReaderStrip(std::weak_ptr<ComicReaderViewController> reader) : m_reader(std::move(reader)) {}
    std::shared_ptr<ComicReaderViewController> reader() const { return m_reader.lock(); }
    std::optional<std::string> pagePath(int64_t row) const;
    int64_t imageIndexOfRow(int64_t row) const;
    bool isPhone() const;

    std::weak_ptr<ComicReaderViewController> m_reader;
    std::shared_ptr<platform::ui::CollectionView> m_collectionView;
    std::shared_ptr<platform::ui::GestureRecognizer> m_doubleTap;
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    // Pixel sizes of written page files by path; a file written again is read again.
    std::map<std::string, std::optional<platform::ui::Size>> m_pixelSizes;
};
