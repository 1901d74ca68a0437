// The tag list of the website in use, the take-down and keyword side feeds, and the once-only notice.
#include "IndexFixture.h"

#include "Classes/App/LaunchServices.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "support/GzipBomb.h"

#include <condition_variable>
#include <mutex>

namespace indextest {
namespace {

using platform::Value;

// Fixture for the feed tests: each test starts with website kSite in use, so a tag list link
// exists unless a test removes it.
class FeedsTest : public IndexTest {
protected:
    // The base fixture's setup runs first; only then is kSite made the website in use, so the tag
    // list link below can be looked up.
    void SetUp() override {
        IndexTest::SetUp();
        useWebsite(kSite);
    }

    // The cache file for kSite's tag list. Tests poll for this file to know a fetch has finished,
    // because it appears only after the answer is accepted.
    static std::string tagsPath() {
        return *ComicFileManager::getjsonSavedPath(catalogue().tagListLink(kSite));
    }

    // Site 0, which is why the server paths below read "/site/0/...".
    static constexpr int kSite = 0;
};

// One request with the feed Referer: the answer is cached gzipped and shared as the tag list.
TEST_F(FeedsTest, TagListIsFetchedCachedAndShared) {
    AppDelegate::requestComicTagsJson();
    // The answer is cached and shared in one main-queue step. (Polling sharedTagJson would ask again.)
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return platform::readFile(tagsPath()).has_value(); }, 20));

    auto tags = AppDelegate::sharedTagJson();
    EXPECT_EQ(tags->countOfRecommends(), 4);
    EXPECT_EQ(tags->tagNameOfAlltagsByIndex(0), catalogue().websites()[kSite].tags[0]);
    auto cached = platform::readFile(tagsPath());
    ASSERT_TRUE(cached);
    // The cache holds gzip bytes, so they are inflated first; comparing parsed JSON ignores any
    // difference in whitespace or key order.
    EXPECT_EQ(json::parse(*platform::inflate(*cached)), json::parse(catalogue().tagListDocument(kSite)));
    // The feed Referer goes with the request.
    auto requests = server().requestsMatching("/site/0/tags.gz");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Referer"), server().baseUrl() + "/");
}

TEST_F(FeedsTest, AnAnswerThatIsNoTagListKeepsTheCachedOne) {
    AppDelegate::requestComicTagsJson();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return platform::readFile(tagsPath()).has_value(); }, 20));
    // Lets the first fetch finish its remaining work before the good bytes are taken as the
    // reference for every case.
    settle();
    const auto good = platform::readFile(tagsPath());

    // Each fault must leave the cached file byte for byte as it was, and the shared list still
    // readable.
    const std::vector<std::pair<const char*, feedserver::Fault>> cases = {
        {"server error", {.status = 500}},
        {"error page served as 200", {.wrongContent = true}},
        {"cut transfer", {.truncateTo = 10}},
    };
    for (const auto& [label, fault] : cases) {
        SCOPED_TRACE(label);
        server().setFault("/site/0/tags.gz", fault);
        // Feed state is reset so each case sends its own request; the tag list read afterwards
        // must still show the good list's 4 recommends.
        AppDelegate::resetFeedsState();
        platform::Log::Capture log;
        AppDelegate::requestComicTagsJson();
        // The cache file already exists, so its presence cannot signal the end; the refusal's "not
        // cached" log line does.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return log.contains("not cached"); }, 20));
        settle();

        EXPECT_EQ(platform::readFile(tagsPath()), good);
        auto tags = AppDelegate::sharedTagJson();
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->countOfRecommends(), 4);
        server().clearFaults();
    }
}

// Two asks while nothing is cached both return nothing yet, and share the single request already
// on its way.
TEST_F(FeedsTest, WithoutAnyTagListAsksJoinTheRequestOnItsWayAndGetNothingYet) {
    // The server keeps the request open until releaseHeld, so the second ask arrives while the
    // first request is in flight.
    server().setFault("/site/0/tags.gz", {.hold = true});
    EXPECT_FALSE(AppDelegate::sharedTagJson());
    EXPECT_FALSE(AppDelegate::sharedTagJson());
    EXPECT_TRUE(server().waitForInFlight("/site/0/tags.gz", 1, 20));
    // Still one request after both asks: the second joined the first instead of sending another.
    EXPECT_EQ(server().requestsMatching("/site/0/tags.gz").size(), 1u);
    server().releaseHeld();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return platform::readFile(tagsPath()).has_value(); }, 20));
    EXPECT_TRUE(AppDelegate::sharedTagJson());
    // After the answer arrives, the list is served from what was fetched; no new request goes out.
    EXPECT_EQ(server().requestsMatching("/site/0/tags.gz").size(), 1u);
}

TEST_F(FeedsTest, TheScreenAnswersWhileAnInflateBombServedAsTheTagListIsRefused) {
    // 1 GiB of blanks in about 1 MB of gzip.
    serveInstead("/site/0/tags.gz", testsupport::gzipOfBlanks(size_t{1} << 30));
    // The refusal's line is held until the main thread has run a task posted from it: the main thread must be
    // free while the refusal is under way, never the one doing it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool mainAnswered = false;
        bool refusedOnMain = false;
    };
    auto gate = std::make_shared<Gate>();
    // Runs on whatever thread logs the refusal. On the main thread it only records that fact,
    // since waiting there would block the very queue that must answer. On another thread it posts
    // a task to main and blocks until main runs it, proving main stayed free during the refusal.
    platform::Log::Capture log([gate](const std::string& line) {
        if (line.find("tags.gz not cached") == std::string::npos) return;
        if (platform::isMainThread()) {
            std::lock_guard lock(gate->mutex);
            gate->refusedOnMain = true;
            return;
        }
        platform::dispatchMain([gate] {
            std::lock_guard lock(gate->mutex);
            gate->mainAnswered = true;
            gate->changed.notify_all();
        });
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->mainAnswered; });
    });
    AppDelegate::requestComicTagsJson();
    // Running the main loop is what lets the posted task run. The 120 s limit allows time to
    // inflate the whole bomb until it is refused.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            std::lock_guard lock(gate->mutex);
            return gate->mainAnswered || gate->refusedOnMain;
        },
        120));
    // The worker may still be leaving the log callback; all queued work finishes before the
    // checks.
    platform::DispatchQueue::global()->waitAll();
    settle();

    EXPECT_FALSE(gate->refusedOnMain);
    EXPECT_TRUE(gate->mainAnswered);
    // The log says what was refused and why; nothing of it is cached or shared.
    EXPECT_TRUE(log.contains("/site/0/tags.gz not cached: the bytes do not inflate"));
    EXPECT_FALSE(platform::readFile(tagsPath()));
}

// With no website in use there is no tag list link: nothing is shared and no site's tag list is
// requested.
TEST_F(FeedsTest, WithNoWebsiteInUseThereIsNoTagList) {
    platform::Preferences::standard().removeObjectForKey(StaticParameters::kWebsiteInUseDicKey);
    // Drops the cached copies so the removed preference is read again.
    StaticParameters::resetCopies();
    ASSERT_FALSE(StaticParameters::taglistJlink());
    EXPECT_FALSE(AppDelegate::sharedTagJson());
    AppDelegate::requestComicTagsJson();
    settle();
    EXPECT_FALSE(AppDelegate::sharedTagJson());
    EXPECT_TRUE(server().requestsMatching("/site/*/tags.gz").empty());
}

// Any of the three faults leaves the cached take-down feed unchanged.
TEST_F(FeedsTest, SideFeedsReplaceTheCacheOnlyWithAFeed) {
    const std::string link = catalogue().takeDownLink();
    const std::string path = *ComicFileManager::getjsonSavedPath(link);
    AppDelegate::requestJsonByJlink(link);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return platform::readFile(path).has_value(); }, 20));
    EXPECT_EQ(json::parse(*platform::inflate(*platform::readFile(path))),
              json::parse(catalogue().takeDownDocument()));
    const auto good = platform::readFile(path);

    const std::vector<std::pair<const char*, feedserver::Fault>> cases = {
        {"server error", {.status = 500}},
        {"error page served as 200", {.wrongContent = true}},
        {"cut transfer", {.truncateTo = 20}},
    };
    for (const auto& [label, fault] : cases) {
        SCOPED_TRACE(label);
        server().setFault("/feeds/lisensed.gz", fault);
        platform::Log::Capture log;
        AppDelegate::requestJsonByJlink(link);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return log.contains("not cached"); }, 20));
        EXPECT_EQ(platform::readFile(path), good);
        server().clearFaults();
    }

    // The keywords feed goes the same way; no link, no request.
    server().clearRequests();
    // An absent link sends nothing. After clearRequests, the one request counted below is
    // therefore the keywords feed's.
    AppDelegate::requestJsonByJlink(std::nullopt);
    const std::string keywords = *ComicFileManager::getjsonSavedPath(catalogue().keywordsLink());
    AppDelegate::requestJsonByJlink(catalogue().keywordsLink());
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return platform::readFile(keywords).has_value(); }, 20));
    EXPECT_EQ(server().requests().size(), 1u);
}

// Calls made through the launch services reach the same feeds and flags that AppDelegate reports.
TEST_F(FeedsTest, TheConfigurationReachesTheFeedsThroughTheLaunchServices) {
    auto services = AppDelegate::launchServices();
    services->requestJsonByJlink(catalogue().keywordsLink());
    services->requestComicTagsJson();
    const std::string keywords = *ComicFileManager::getjsonSavedPath(catalogue().keywordsLink());
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            return platform::readFile(keywords).has_value() && platform::readFile(tagsPath()).has_value();
        },
        20));
    EXPECT_TRUE(AppDelegate::sharedTagJson());
    services->setUpdateCheckBusy(true);
    EXPECT_TRUE(AppDelegate::updateCheckBusy());
}

// The notice is shown as an alert with a single OK button (tag 0). It is fetched without a
// Referer, and its id is recorded as the only seen id.
TEST_F(FeedsTest, TheNoticeFromTheServerIsShownOnce) {
    AppDelegate::requestInApplicationMessage();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return !platform::ui::Presenter::shared().history().empty(); }, 20));
    auto alert = platform::ui::Presenter::shared().history()[0];
    const auto notice = catalogue().notice();
    EXPECT_EQ(alert->alertTitle(), notice.noteTitle);
    EXPECT_EQ(alert->message(), notice.noteMessage);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
    EXPECT_EQ(alert->tag(), 0);
    auto requests = server().requestsMatching("/note2.json");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Referer"));
    EXPECT_EQ(platform::Preferences::standard().objectForKey(AppDelegate::kAppNoteIdsKey),
              Value(Value::Array{Value(notice.noteId)}));
}

// Answers from set responses.
class InlineClient final : public platform::HttpClient {
public:
    // Forwards every request to the fake, whose answers each case sets. Installed as the shared
    // client, so the notice request reads them.
    platform::HttpResponse get(const platform::HttpRequest& request) override { return fake.get(request); }
    platform::FakeHttpClient fake;
};

TEST_F(FeedsTest, TheNoticeIsShownOnlyWhenValidCompleteAndNew) {
    // seenBefore nullopt means the seen-ids key is removed before the request. seenAfter is what
    // the key must hold afterwards, with nullopt meaning absent.
    struct Case {
        const char* label;
        int status;
        std::string body;
        std::optional<Value> seenBefore;
        bool shown;
        std::optional<Value> seenAfter;
    };
    // Builds a notice from a valid one. A null value in fields removes that key and any other
    // value replaces it: doc({{"noteId", nullptr}}) yields the valid notice without noteId.
    auto doc = [](json fields) {
        json d = {{"noteId", "n1"},
                  {"noteTitle", "T"},
                  {"noteMessage", "M"},
                  {"noteIsValid", "YES"},
                  {"noteDate", ""}};
        for (auto& [k, v] : fields.items()) {
            if (v.is_null())
                d.erase(k);
            else
                d[k] = v;
        }
        return d.dump();
    };
    const Value justN1 = Value(Value::Array{Value("n1")});
    const std::vector<Case> cases = {
        {"valid and new", 200, doc({}), std::nullopt, true, justN1},
        {"validity in any letter case", 200, doc({{"noteIsValid", "yEs"}}), std::nullopt, true, justN1},
        {"not valid", 200, doc({{"noteIsValid", "no"}}), std::nullopt, false, std::nullopt},
        {"no message", 200, doc({{"noteMessage", nullptr}}), std::nullopt, false, std::nullopt},
        {"no identity", 200, doc({{"noteId", nullptr}}), std::nullopt, false, std::nullopt},
        {"already seen", 200, doc({}), Value(Value::Array{Value("n0"), Value("n1")}), false,
         Value(Value::Array{Value("n0"), Value("n1")})},
        {"seen list holding a number reads as empty", 200, doc({}), Value(Value::Array{Value(5)}), true,
         justN1},
        {"another notice seen", 200, doc({}), Value(Value::Array{Value("n0")}), true,
         Value(Value::Array{Value("n0"), Value("n1")})},
        {"error status", 500, doc({}), std::nullopt, false, std::nullopt},
        {"not JSON", 200, "<html>oops</html>", std::nullopt, false, std::nullopt},
    };
    auto client = std::make_shared<InlineClient>();
    platform::HttpClient::setShared(client);
    // Each case resets the presenter and the seen ids, then sets the one response.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::ui::Presenter::shared().reset();
        auto& preferences = platform::Preferences::standard();
        if (c.seenBefore)
            preferences.setObject(AppDelegate::kAppNoteIdsKey, *c.seenBefore);
        else
            preferences.removeObjectForKey(AppDelegate::kAppNoteIdsKey);
        client->fake.setResponse(AppDelegate::inApplicationMessageUrl(), c.status, c.body);

        // Starts at -1 so a callback that never runs cannot pass for a press of button 0.
        int clicked = -1;
        AppDelegate::requestInApplicationMessage(
            [&](platform::ui::AlertController&, int index) { clicked = index; });
        // Read on a worker, shown from the main queue.
        platform::DispatchQueue::global()->waitAll();
        platform::RunLoop::main().drain();

        // A shown notice is one alert; a refused one shows nothing and leaves the seen ids as they
        // were.
        EXPECT_EQ(platform::ui::Presenter::shared().history().size(), c.shown ? 1u : 0u);
        EXPECT_EQ(preferences.objectForKey(AppDelegate::kAppNoteIdsKey), c.seenAfter);
        if (c.shown) {
            // Pressing the first button must reach the caller's callback with index 0.
            EXPECT_TRUE(platform::ui::Presenter::shared().pressButton(0));
            EXPECT_EQ(clicked, 0);
        }
    }
}

} // namespace
} // namespace indextest
