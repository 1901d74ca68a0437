#pragma once

#include <gtest/gtest.h>

#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Sandbox.h"

// The three library archives in the sandbox's Documents folder, each one read back as a library archive
// (what a program run on this home wrote when it ended).
inline void expectLibraryArchivesReadBack() {
    const auto documents = platform::Sandbox::documents();
    for (const char* file :
         {ComicBooksManager::kFileName, ComicHistroyManager::kFileName, ComicDownloadedManager::kFileName}) {
        SCOPED_TRACE(file);
        auto bytes = platform::readFile(documents / file);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(*bytes));
    }
    ComicBooksManager::resetSharedForTesting();
}
