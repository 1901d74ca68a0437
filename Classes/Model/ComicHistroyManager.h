#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Model/ComicBooksManager.h"

// The reading history, kept in "comicHistroy.dat": new records go first, and sortHisArray puts the list
// in last-read order. Duplicates in the file are kept as loaded.
class ComicHistroyManager final : public ComicBooksManager {
public:
    static constexpr const char* kFileName = "comicHistroy.dat";

    static std::shared_ptr<ComicHistroyManager> shareHisManager();
    static std::shared_ptr<ComicHistroyManager> shareHisManagerForceInit();
    static void resetSharedForTesting();

    ComicHistroyManager();

    // Last read first; records never read go after every dated one.
    void sortHisArray();
    // Removes the history file (after the saves already queued); the list in memory stays.
    void deleteAllHistroyInfos();
    // Keeps the leading records read within that many days (a record read exactly that long ago stays)
    // and drops everything from the first older or undated one on; saves when something was dropped.
    void deleteItemsExceptRecentDays(int32_t days);
};
