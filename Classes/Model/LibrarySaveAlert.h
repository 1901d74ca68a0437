#pragma once

#include <string>

// Tells the person that the library's archives are no longer reaching the disk: one alert ("OK" only)
// when the first store starts failing to save, and no other until every failing store has saved again.
// The stores report each save's outcome from their save queues; the alert shows on the main thread.
class LibrarySaveAlert final {
public:
    LibrarySaveAlert() = delete;

    // A store whose saves were fine failed one, or one that was failing saved again.
    static void storeStartedFailing(const std::string& fileName);
    static void storeSavedAgain();
    // Stores failing now.
    static int failingStores();

    static constexpr const char* kTitleKey = "librarySaveFailedTitle";
    static constexpr const char* kMessageKey = "librarySaveFailedMsg";
    static constexpr const char* kButtonTitle = "OK";
};
