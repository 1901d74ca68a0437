// What a full build says on the status bar, and when, on the manual clock.
#include "IndexFixture.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/StatusBarNotification.h"

namespace indextest {
namespace {

using platform::ui::StatusBarNotification;

constexpr int kSiteForMessages = 0;

std::string shownText() {
    const auto m = StatusBarNotification::current();
    return m ? m->text : std::string();
}

// "Building the search index of …" shows for 3 s as the build starts; when the build ends its outcome, the
// index ready or the failure, takes the place of whatever shows at once and stays 3 s.
TEST_F(IndexTest, TheBuildsOutcomeShowsTheMomentTheBuildEnds) {
    struct Case {
        const char* what;
        bool feedFails;
        double endsAt; // seconds after the start
        const char* outcomeKey;
        const char* outcomeStyle;
    };
    const Case cases[] = {
        {"built while the first message shows", false, 1.2, "createDBDone", "success"},
        {"failed while the first message shows", true, 1.2, "createDBFailed", "error"},
        {"built after the first message went", false, 4, "createDBDone", "success"},
    };
    const std::string site = siteName(kSiteForMessages);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedManualClock clock;
        platform::ui::Hud::shared().reset();
        AppDelegate::removeIndexStoreFile(site);
        feedserver::Fault held{.hold = true};
        if (c.feedFails) held.status = 500;
        server().setFault("/site/0/index.gz", held);

        AppDelegate::requestIndexsJsonByLan(lanOf(kSiteForMessages), site);
        platform::RunLoop::main().drain();
        ASSERT_TRUE(server().waitForInFlight("/site/0/index.gz", 1, 30));
        EXPECT_EQ(shownText(), platform::localizedFormat("initDB", site));
        EXPECT_EQ(StatusBarNotification::current()->duration, 3);
        clock.advanceBy(c.endsAt);
        platform::RunLoop::main().drain();
        EXPECT_EQ(shownText(), c.endsAt < 3 ? platform::localizedFormat("initDB", site) : "");

        releaseServer();
        settle();
        // A text wider than the line shows a line at a time; one that fits, for the build's 3 s.
        const std::string outcome = platform::localizedFormat(c.outcomeKey, site);
        ASSERT_TRUE(StatusBarNotification::current());
        const auto lines = StatusBarNotification::lines(outcome, StatusBarNotification::current()->style);
        for (const auto& line : lines) {
            ASSERT_EQ(shownText(), line);
            EXPECT_EQ(StatusBarNotification::current()->styleName, c.outcomeStyle);
            const double duration = StatusBarNotification::current()->duration;
            if (lines.size() == 1) {
                EXPECT_EQ(duration, 3);
            }
            clock.advanceBy(duration - 0.01);
            platform::RunLoop::main().drain();
            EXPECT_EQ(shownText(), line);
            clock.advanceBy(0.01);
            platform::RunLoop::main().drain();
        }
        EXPECT_EQ(shownText(), "");
    }
}

} // namespace
} // namespace indextest
