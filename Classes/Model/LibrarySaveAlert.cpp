/*
 * Keeps one process-wide count of failing library stores and alerts only when that count leaves
 * zero.
 */
#include "Classes/Model/LibrarySaveAlert.h"

#include <atomic>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"

namespace {

std::atomic<int> g_failing{0};

} // namespace

void LibrarySaveAlert::storeStartedFailing(const std::string& fileName) {
    // fetch_add returns the count before this store's increment, so only the store taking it from
    // 0 to 1 logs and queues the alert; the alert itself is built on the main thread.
    if (g_failing.fetch_add(1) != 0) return;
    platform::log("%s: the library is not being saved; telling the person", fileName.c_str());
    platform::dispatchMain([] {
        platform::ui::AlertController::alertView(platform::localizedString(kTitleKey),
                                                 platform::localizedString(kMessageKey),
                                                 std::string(kButtonTitle), {}, 0, {})
            ->show();
    });
}

void LibrarySaveAlert::storeSavedAgain() {
    g_failing.fetch_sub(1);
}

int LibrarySaveAlert::failingStores() {
    return g_failing.load();
}
