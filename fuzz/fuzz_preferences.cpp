// Typed preference reads from a preferences file as left on disk (by an older version, a restore, or a
// damaged write): every typed read of every key answers, and a write-back reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScratchFolder.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzsupport::ScratchFolder folder("fuzz_preferences");
    static const std::filesystem::path file = [] {
        platform::Log::setEchoToStderr(false);
        return folder.path() / "prefs.plist";
    }();
    // A damaged file is set aside beside it under a new name each time.
    folder.clear();
    if (!platform::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data), size),
                                       platform::Durability::Unsynced))
        return 0;
    platform::Preferences prefs(file);
    for (const char* key : {"useIcloud", "favoritesChanged", "filterSources", "count", "ageAlertShown",
                            "websiteInUse", "", "isLatestVersion", "readingMode", "brightness"}) {
        (void)prefs.objectForKey(key);
        (void)prefs.boolForKey(key);
        (void)prefs.integerForKey(key);
        (void)prefs.doubleForKey(key);
        (void)prefs.stringForKey(key);
    }
    // What was read, written back whole, reads back the same.
    const auto count = prefs.integerForKey("count");
    const auto website = prefs.stringForKey("websiteInUse");
    prefs.setString("fuzzWritten", "yes");
    if (!prefs.synchronize()) return 0;
    platform::Preferences again(file);
    if (again.stringForKey("fuzzWritten") != "yes" || again.integerForKey("count") != count ||
        again.stringForKey("websiteInUse") != website)
        std::abort();
    return 0;
}
