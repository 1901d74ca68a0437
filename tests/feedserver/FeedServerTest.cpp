/*
 * Checks the local feed server over HTTP from end to end, and checks its catalogue directly. Each
 * fixture test starts a server on a free port from a fixed seed and reads from it through one
 * client that sends paths unencoded, so pathOf escapes spaces itself. Feeds are gzip bodies,
 * inflated here and parsed as JSON. The tests follow links from the configuration document down to
 * websites, tags, index and update feeds, details, page lists and images. They then cover unknown
 * paths, faults set by path pattern, held requests and their in-flight counts, port clashes,
 * stopping, seeded determinism, the file dump and glob matching.
 */
#include "tools/feedserver/lib/FeedServer.h"
#include "tools/feedserver/lib/CatalogueDump.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <unistd.h>

using feedserver::Catalogue;
using feedserver::CatalogueOptions;
using feedserver::FeedServer;
using feedserver::FeedServerOptions;
using nlohmann::json;

namespace {

// Inflated here with zlib itself rather than the platform helper, so the two check each other.
std::optional<std::string> gunzip(const std::string& bytes) {
    // Window bits of 15 plus 16 make zlib expect a gzip header and trailer rather than a bare zlib
    // stream.
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[16384];
    int rc = Z_OK;
    // Inflates through a 16 KiB buffer and appends whatever each call produced. The loop ends at
    // the end of the stream or on any other code, such as the buffer error that cut-short input
    // gives once no progress is possible.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    // Only a complete stream counts: a truncated or non-gzip body gives nullopt, which the fault
    // cases rely on.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

bool isJpeg(const std::string& b) {
    // Compares the first three bytes with a fixed signature and requires more than four bytes.
    return b.size() > 4 && b.compare(0, 3, "\xFF\xD8\xFF") == 0;
}
bool isWebp(const std::string& b) {
    // Looks for a RIFF container whose form type at offset 8 is WEBP; more than 12 bytes are
    // required so that both compares stay in range.
    return b.size() > 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0;
}

// The browser user agent that websites wanting browser headers accept, where a site's own ua is
// refused.
const char* kFirefox = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0";

class FeedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FeedServerOptions options;
        // A fixed seed and 30 comics per website, so ids such as comic 30 fall just past the end
        // in the not-found case.
        options.catalogue.seed = 11;
        options.catalogue.comicsPerWebsite = 30;
        server = std::make_unique<FeedServer>(options);
        // Port 0 lets the server take a free port, which is read back with port().
        ASSERT_TRUE(server->start(0));
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        // Paths go out unchanged, so the escapes made by pathOf are sent exactly once.
        client->set_url_encode(false);
    }

    const Catalogue& cat() const { return server->catalogue(); }

    // A link of the catalogue as a request path: the base removed, a raw space escaped
    // as a client does.
    std::string pathOf(std::string link) const {
        EXPECT_TRUE(link.starts_with(server->baseUrl())) << link;
        link.erase(0, server->baseUrl().size());
        // Each search restarts at the front and ends because the replacement holds no space; for
        // example, "page 1.webp" becomes "page%201.webp".
        for (size_t at = link.find(' '); at != std::string::npos; at = link.find(' '))
            link.replace(at, 1, "%20");
        return link;
    }

    httplib::Result get(const std::string& linkOrPath, const httplib::Headers& headers = {}) {
        // Any argument that starts with http is taken as a full catalogue link and cut down to its
        // path.
        std::string path = linkOrPath.starts_with("http") ? pathOf(linkOrPath) : linkOrPath;
        return client->Get(path.c_str(), headers);
    }

    // A feed: status 200, gzip bytes that inflate to JSON.
    json feed(const std::string& linkOrPath) {
        auto res = get(linkOrPath);
        if (!res || res->status != 200) {
            ADD_FAILURE() << linkOrPath << " status " << (res ? res->status : -1);
            // The failure is recorded, but the caller goes on with a null value, so one bad feed
            // does not stop a whole walk.
            return nullptr;
        }
        auto plain = gunzip(res->body);
        if (!plain) {
            ADD_FAILURE() << linkOrPath << " does not inflate";
            return nullptr;
        }
        // Parsing without exceptions gives a discarded value on bad JSON, which then fails the
        // callers' shape checks.
        return json::parse(*plain, nullptr, false);
    }

    std::unique_ptr<FeedServer> server;
    std::unique_ptr<httplib::Client> client;
};

void expectStrings(const json& object, std::initializer_list<const char*> keys, const std::string& where) {
    for (const char* key : keys)
        EXPECT_TRUE(object.contains(key) && object[key].is_string())
            << where << " lacks string \"" << key << "\"";
}

void expectComicEntry(const json& e, const std::string& where) {
    expectStrings(e, {"name", "cover", "latest", "mJLink"}, where);
    // isOn must be a real boolean, unlike the string fields.
    EXPECT_TRUE(e.contains("isOn") && e["isOn"].is_boolean()) << where;
}

void expectIndexRows(const json& rows, const std::string& where) {
    ASSERT_TRUE(rows.is_array()) << where;
    for (const auto& row : rows) {
        expectStrings(row, {"name", "author", "cover", "latest", "mJLink", "r", "rn", "genres"}, where);
        EXPECT_TRUE(row["isOn"].is_boolean()) << where;
        // An ASSERT here returns only from this helper and ends the row loop. rn must be a string
        // whose leading part parses as an integer, or stoll throws.
        ASSERT_TRUE(row["rn"].is_string());
        EXPECT_NO_THROW((void)std::stoll(row["rn"].get<std::string>())) << where;
    }
}

} // namespace

// The configuration is the entry point: everything else must be reachable from its links.
TEST_F(FeedServerTest, ConfigurationMirrorsLeadToEveryWebsiteFeed) {
    // Every mirror file name must serve the same configuration as the catalogue's own document.
    for (const auto& mirror : Catalogue::mirrorFiles()) {
        json config = feed("/" + mirror);
        ASSERT_TRUE(config.is_object()) << mirror;
        EXPECT_EQ(config, json::parse(cat().configDocument())) << mirror;
    }
    json config = feed("/AppEntrance6.gz");
    expectStrings(config,
                  {"mangaRefer", "userAgent", "lisensedJlink", "keywordsJlink", "splashAd", "splashAdUrl",
                   "splashAdOpenUrl", "fullAd1", "fullAd2", "bannerIsOn", "notManga", "mangaVersion",
                   "isAgeOn", "shouldForceQuitView4License", "abs1"},
                  "configuration");
    // The referer value must have more than three characters.
    EXPECT_GT(config["mangaRefer"].get<std::string>().size(), 3u);

    ASSERT_TRUE(config["mangaSource"].is_array());
    std::set<std::string> languages, websiteNames;
    size_t websiteCount = 0;
    // Walks each language's topic feed and its websites. Website names must not repeat anywhere in
    // the walk.
    for (const auto& lang : config["mangaSource"]) {
        expectStrings(lang, {"lan", "cat"}, "language");
        languages.insert(lang["lan"].get<std::string>());
        json topics = feed(lang["cat"].get<std::string>());
        ASSERT_TRUE(topics.is_array());
        ASSERT_FALSE(topics.empty());
        for (const auto& topic : topics) {
            expectStrings(topic, {"catName"}, "topic");
            for (const auto& m : topic["mangas"]) {
                expectComicEntry(m, "topic comic");
                expectStrings(m, {"site"}, "topic comic");
            }
        }
        for (const auto& site : lang["websites"]) {
            ++websiteCount;
            expectStrings(
                site, {"name", "tagsJlink", "indexJlink", "updateJlinkBase", "coverRef", "version", "intro"},
                "website");
            std::string name = site["name"].get<std::string>();
            EXPECT_TRUE(websiteNames.insert(name).second) << "website names repeat: " << name;
            // value() throws, failing the test, when the catalogue does not know the name.
            int s = cat().websiteNamed(name).value();

            json tags = feed(site["tagsJlink"].get<std::string>());
            ASSERT_TRUE(tags["recommends"].is_array() && tags["allTags"].is_array()) << name;
            EXPECT_FALSE(tags["recommends"].empty());
            for (const auto& tag : tags["allTags"])
                expectStrings(tag, {"tagName", "tJLink"}, "tag");

            json index = feed(site["indexJlink"].get<std::string>());
            expectIndexRows(index, name);
            // The index lists every comic of the website, and row 1 carries the name that holds a
            // slash, which must come through unchanged.
            EXPECT_EQ(index.size(), static_cast<size_t>(cat().comicCount(s)));
            EXPECT_EQ(index[1]["name"], cat().comic(s, 1).name); // holds a "/"
            EXPECT_EQ(index[1]["latest"], cat().comic(s, 1).latest);

            // The number before .gz names a day range, and 1 covers the day on which comics 2 and
            // 3 were updated.
            json update = feed(site["updateJlinkBase"].get<std::string>() + "1.gz");
            expectIndexRows(update, name + " update");
            // Comics 2 and 3 were both updated today; every comic of a website has a name of its own, so
            // an update by name replaces one row each.
            std::multiset<std::string> names;
            for (const auto& row : update)
                names.insert(row["name"].get<std::string>());
            EXPECT_EQ(names.count(cat().comic(s, 2).name), 1u) << name;
            EXPECT_EQ(names.count(cat().comic(s, 3).name), 1u) << name;
            std::set<std::string> indexNames;
            for (const auto& row : index)
                EXPECT_TRUE(indexNames.insert(row["name"].get<std::string>()).second)
                    << name << ": " << row["name"] << " twice";
        }
    }
    // Every website of the catalogue is reached exactly once through the languages' lists.
    EXPECT_EQ(websiteCount, cat().websites().size());
    EXPECT_TRUE(languages.count("English") && languages.count("中文（简体中文）") &&
                languages.count("日本語"));

    // The take-down and keyword feeds are reached only through links in the configuration.
    json takeDowns = feed(config["lisensedJlink"].get<std::string>());
    ASSERT_TRUE(takeDowns.is_array());
    for (const auto& e : takeDowns) {
        expectStrings(e, {"country"}, "take-down");
        EXPECT_TRUE(e["mangas"].is_array());
    }
    json keywords = feed(config["keywordsJlink"].get<std::string>());
    ASSERT_TRUE(keywords.is_array());
    for (const auto& e : keywords) {
        expectStrings(e, {"lan"}, "keywords");
        EXPECT_TRUE(e["mangas"].is_array() && !e["mangas"].empty());
    }
}

TEST_F(FeedServerTest, AlternateConfigurationAndNoticeArePlainJson) {
    // The alternate configuration keeps a .gz name, but its body is parsed straight as JSON with
    // no inflation.
    auto alternate = get("/AppEntrance_re.gz");
    ASSERT_TRUE(alternate);
    ASSERT_EQ(alternate->status, 200);
    json alt = json::parse(alternate->body, nullptr, false);
    ASSERT_TRUE(alt.is_object()) << "not plain JSON";
    EXPECT_TRUE(alt["mangaSource"].is_array());
    expectStrings(alt, {"mangaRefer", "notManga", "mangaVersion"}, "alternate configuration");

    auto notice = get("/note2.json");
    ASSERT_TRUE(notice);
    json note = json::parse(notice->body, nullptr, false);
    expectStrings(note, {"noteId", "noteTitle", "noteMessage", "noteIsValid", "noteDate"}, "notice");
    // noteIsValid is the string YES, not a JSON boolean.
    EXPECT_EQ(note["noteIsValid"], "YES");
}

TEST_F(FeedServerTest, DetailDocumentAndPageListMatchTheCatalogue) {
    const int site = 0, comicIndex = 2; // the comic whose chapters 1 and 2 share a name
    feedserver::Comic comic = cat().comic(site, comicIndex);
    json detail = feed(cat().detailLink(site, comicIndex));
    ASSERT_TRUE(detail.is_object());
    expectStrings(detail, {"intro", "author", "r", "genres", "cover"}, "detail");
    EXPECT_TRUE(detail["isOn"].is_boolean());
    EXPECT_EQ(detail["author"], comic.author);

    const json& chs = detail["chs"];
    // There is one detail entry for each chapter in the catalogue.
    ASSERT_EQ(chs.size(), static_cast<size_t>(comic.chapterCount));
    for (const auto& ch : chs)
        expectStrings(ch, {"cName", "cJLink", "cTitle"}, "chapter");
    // Newest first: entry 0 is the newest chapter and is the index row's "latest".
    EXPECT_EQ(chs[0]["cName"], comic.latest);
    // chs is newest first, so catalogue chapter k sits at position n-1-k. With n chapters,
    // chapters 1 and 2 land at n-2 and n-3, and their names must match.
    EXPECT_EQ(chs[chs.size() - 2]["cName"], chs[chs.size() - 3]["cName"]);

    ASSERT_TRUE(detail["peopleRead"].is_array());
    ASSERT_FALSE(detail["peopleRead"].empty());
    for (const auto& p : detail["peopleRead"]) {
        expectComicEntry(p, "peopleRead");
        expectStrings(p, {"author"}, "peopleRead");
    }

    // The oldest chapter's page list, through the detail document's own link.
    json pages = feed(chs.back()["cJLink"].get<std::string>());
    ASSERT_TRUE(pages.is_array());
    // chs.back() is catalogue chapter 0, so its page count is the one compared.
    ASSERT_EQ(pages.size(), static_cast<size_t>(cat().chapter(site, comicIndex, 0).pageCount));
    for (const auto& p : pages) {
        expectStrings(p, {"pRef", "pUrl"}, "page");
        // pId may be either a number or a string.
        EXPECT_TRUE(p["pId"].is_number() || p["pId"].is_string());
    }
}

// One page of each kind of website, requested the way a client builds a page request.
TEST_F(FeedServerTest, PageImagesAnswerOnlyWithTheirPagesRefererAndUserAgent) {
    struct Case {
        const char* website;
        bool webp;
    };
    // Each case's flag says whether that website's page URLs end in .webp.
    for (const Case& c : {Case{"mangachan", false}, Case{"InkHarbor", true}, Case{"PanelBay", false},
                          Case{"漫画岛", false}, Case{"墨水屋", true}, Case{"マンガ棚", false}}) {
        SCOPED_TRACE(c.website);
        int s = cat().websiteNamed(c.website).value();
        const auto& site = cat().websites()[static_cast<size_t>(s)];
        json pages = feed(cat().chapterLink(s, 0, 0));
        ASSERT_FALSE(pages.empty());
        // The first page of chapter 0 of comic 0; its pRef is the Referer the server requires.
        std::string url = pages[0]["pUrl"], ref = pages[0]["pRef"];
        EXPECT_EQ(url.ends_with(".webp"), c.webp);

        // Builds the headers a client would: the page's referer, then a browser UA and Accept for
        // sites that want browser headers, or else the site's own ua if it has one.
        httplib::Headers good{{"Referer", ref}};
        if (site.wantsBrowserHeaders) {
            good.emplace("User-Agent", kFirefox);
            good.emplace("Accept", "image/png,image/*;q=0.8,*/*;q=0.5");
        } else if (!site.ua.empty()) {
            good.emplace("User-Agent", site.ua);
        }
        auto ok = get(url, good);
        ASSERT_TRUE(ok);
        ASSERT_EQ(ok->status, 200);
        EXPECT_TRUE(c.webp ? isWebp(ok->body) : isJpeg(ok->body));
        EXPECT_EQ(ok->get_header_value("Content-Type"), c.webp ? "image/webp" : "image/jpeg");
        // The bytes equal the catalogue's page 1, so pageImage numbers pages from 1 while the list
        // is indexed from 0.
        EXPECT_EQ(ok->body, cat().pageImage(s, 0, 0, 1));
        // Each image stays below 400 KiB.
        EXPECT_LT(ok->body.size(), 400u * 1024);

        // Copies the good headers with one removed, so each refusal checks a single missing
        // header.
        auto without = [&](const char* header) {
            httplib::Headers h = good;
            h.erase(header);
            return h;
        };
        EXPECT_EQ(get(url, without("Referer"))->status, 403);
        httplib::Headers otherChapter = without("Referer");
        // A referer that names another reader page is refused too, so only the page's own referer
        // opens it.
        otherChapter.emplace("Referer", cat().readerPageLink(s, 0, 1));
        EXPECT_EQ(get(url, otherChapter)->status, 403);
        if (site.wantsBrowserHeaders) {
            EXPECT_EQ(get(url, without("Accept"))->status, 403);
            httplib::Headers ownUa = without("User-Agent");
            ownUa.emplace("User-Agent", site.ua); // the entry's "ua" is not what this host accepts
            EXPECT_EQ(get(url, ownUa)->status, 403);
        } else if (!site.ua.empty()) {
            EXPECT_EQ(get(url, without("User-Agent"))->status, 403);
        } else {
            // A site with no ua of its own answers without any User-Agent.
            EXPECT_EQ(get(url, without("User-Agent"))->status, 200);
        }
    }

    // Covers take the website's coverRef as referer, and without it the cover is refused.
    auto cover = get(cat().coverLink(2, 5), {{"Referer", cat().websites()[2].coverRef}});
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->status, 200);
    EXPECT_TRUE(isJpeg(cover->body));
    EXPECT_EQ(get(cat().coverLink(2, 5))->status, 403);
}

TEST_F(FeedServerTest, UnknownIdsAreNotFound) {
    // Covers comic 30 of 30, chapter 0 of comic 4, site 99, update range 61, an unknown tag and
    // tag page, a negative id, a mirror number that is not served, language 3, page 99, and a page
    // file named in the wrong form for website 1.
    for (const std::string path :
         {"/site/0/comic/30.gz", "/site/0/comic/4/0.gz", "/site/99/index.gz", "/site/0/update/61.gz",
          "/site/0/tag/99/1.gz", "/site/0/tag/0/99.gz", "/site/0/comic/-1.gz", "/AppEntrance3.gz",
          "/lan/3/topics.gz", "/img/3/0/0/99.jpg",
          "/img/1/0/0/1.webp" /* that website's links say "page 1" */}) {
        // Even with a Referer that no page accepts, an unknown path answers 404.
        auto res = get(path, {{"Referer", "x"}});
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    // An empty day range is a valid, empty feed.
    EXPECT_EQ(feed("/site/0/update/0.gz"), json::array());
}

TEST_F(FeedServerTest, TagFeedPagesChainToEndAndListEveryMember) {
    const int s = 3, tag = 0;
    json tags = feed(cat().tagListLink(s));
    std::string link = tags["allTags"][tag]["tJLink"];
    std::vector<std::string> seen;
    // Follows nextLink up to the literal end, with 100 pages as a guard against a chain that never
    // ends.
    for (int pages = 0; link != "end"; ++pages) {
        ASSERT_LT(pages, 100) << "nextLink never reaches \"end\"";
        json page = feed(link);
        ASSERT_TRUE(page["mangas"].is_array());
        for (const auto& m : page["mangas"]) {
            expectComicEntry(m, "tag feed");
            seen.push_back(m["mJLink"]);
        }
        ASSERT_TRUE(page["nextLink"].is_string());
        link = page["nextLink"];
    }
    std::vector<std::string> expected;
    for (int c : cat().tagMembers(s, tag))
        expected.push_back(cat().detailLink(s, c));
    // Order matters: the chained pages must list the tag's members in catalogue order, each one
    // once.
    EXPECT_EQ(seen, expected);
}

TEST_F(FeedServerTest, FaultsChangeOnlyMatchingRequests) {
    const std::string detail = "/site/1/comic/0.gz";
    struct Case {
        const char* name;
        feedserver::Fault fault;
        int status; // -1: the transfer fails
        bool inflates;
        const char* type;
    };
    // Each fault replaces the normal answer. A bare status and wrong content both arrive as
    // text/html. Truncation keeps the gzip type but cuts the body to 20 bytes, so it no longer
    // inflates. A dropped connection gives no result, and a short delay still answers normally.
    const Case cases[] = {
        {"status", {.status = 503}, 503, false, "text/html"},
        {"wrong content", {.wrongContent = true}, 200, false, "text/html"},
        {"truncated", {.truncateTo = 20}, 200, false, "application/x-gzip"},
        {"dropped", {.dropConnection = true}, -1, false, ""},
        {"delay", {.delaySeconds = 0.01}, 200, true, "application/x-gzip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The glob covers website 1's details only.
        server->setFault("/site/1/comic/*", c.fault);
        auto res = get(detail);
        if (c.status < 0) {
            EXPECT_FALSE(res);
        } else {
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, c.status);
            EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
            EXPECT_EQ(gunzip(res->body).has_value(), c.inflates);
            if (c.fault.truncateTo) {
                EXPECT_EQ(res->body.size(), *c.fault.truncateTo);
            }
        }
        // Another website's detail is untouched.
        EXPECT_TRUE(feed("/site/2/comic/0.gz").is_object());
    }
    server->clearFaults();
    EXPECT_TRUE(feed(detail).is_object());

    // A fault for a number of requests, then normal answers: a retry succeeds.
    server->setFault("/AppEntrance6.gz", {.status = 500, .times = 2});
    EXPECT_EQ(get("/AppEntrance6.gz")->status, 500);
    EXPECT_EQ(get("/AppEntrance6.gz")->status, 500);
    EXPECT_EQ(get("/AppEntrance6.gz")->status, 200);
}

TEST_F(FeedServerTest, HeldImageRequestsShowHowManyRunAtOnce) {
    // Held image requests wait inside the server until releaseHeld.
    server->setFault("/img/*", {.hold = true});
    json pages = feed(cat().chapterLink(3, 0, 0));
    const int parallel = 3;
    std::vector<int> statuses(parallel, 0);
    std::vector<std::thread> threads;
    // Three clients, each on its own thread, ask for different pages of website 3's first chapter,
    // each with its page's referer and the site's ua.
    for (int i = 0; i < parallel; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", server->port());
            c.set_url_encode(false);
            // Held until every thread's request is in: on a loaded machine the last one may start late,
            // so the others must not give up after the library's 5 s default.
            c.set_read_timeout(120, 0);
            auto res = c.Get(pathOf(pages[static_cast<size_t>(i)]["pUrl"]).c_str(),
                             {{"Referer", pages[static_cast<size_t>(i)]["pRef"].get<std::string>()},
                              {"User-Agent", cat().websites()[3].ua}});
            statuses[static_cast<size_t>(i)] = res ? res->status : -1;
        });
    }
    // Waits up to 30 s for all three requests to be inside the server; inFlight and heldCount must
    // both read 3 before the release.
    EXPECT_TRUE(server->waitForInFlight("/img/", parallel, 30));
    EXPECT_EQ(server->inFlight("/img/"), parallel);
    EXPECT_EQ(server->heldCount(), parallel);
    server->releaseHeld();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(statuses, std::vector<int>(parallel, 200));
    // A client can hold its answer before the server's handler has returned and left the count.
    EXPECT_TRUE(server->waitForNoneInFlight("/img/", 30));
    EXPECT_EQ(server->inFlight("/img/"), 0);
    // highWater keeps the peak of three after the count falls to 0, until it is reset.
    EXPECT_EQ(server->highWater("/img/"), parallel);
    server->resetHighWater("/img/");
    EXPECT_EQ(server->highWater("/img/"), 0);

    // All three requests match chapter 0's pages; headers are looked up by their lower-case name.
    auto logged = server->requestsMatching("/img/3/0/0/*");
    ASSERT_EQ(logged.size(), static_cast<size_t>(parallel));
    // The first logged request carried its page's referer, which is that chapter's reader page
    // link.
    EXPECT_EQ(logged[0].header("referer"), cat().readerPageLink(3, 0, 0));
}

// A request that came in before anyone asked about its path still counts as in flight.
TEST_F(FeedServerTest, RequestsInFlightCountWithoutBeingWatchedFirst) {
    server->setFault("/note2.json", {.hold = true});
    std::thread client([&] {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(120, 0);
        c.Get("/note2.json");
    });
    // Watched by a shorter prefix: the request was counted when it arrived, so any prefix of its
    // path sees it.
    ASSERT_TRUE(server->waitForInFlight("/note", 1, 30));
    EXPECT_EQ(server->inFlight("/note2.json"), 1) << "a prefix nobody watched";
    // A zero timeout still succeeds when the count has already been reached.
    EXPECT_TRUE(server->waitForInFlight("/note2", 1, 0));
    EXPECT_EQ(server->inFlight("/site/"), 0);
    server->releaseHeld();
    client.join();
    EXPECT_TRUE(server->waitForNoneInFlight("/note", 30));
}

// A port another server holds is refused, so the program can say it took another one instead of
// sharing the port and losing some of its requests to the other server.
TEST(FeedServerPort, APortAnotherServerHoldsIsRefused) {
    FeedServer first;
    ASSERT_TRUE(first.start(0));
    FeedServer second;
    // Starting on a held port fails instead of sharing it, and the same object can then start on a
    // free port.
    EXPECT_FALSE(second.start(first.port()));
    EXPECT_TRUE(second.start(0));
    EXPECT_NE(second.port(), first.port());
}

// A fixture that never asks its server anything stops it right after starting it: the library's stop does
// nothing until its accept loop runs, so start returns only once it runs, however late its thread gets
// going, and the stop ends.
TEST(FeedServerPort, AStopRightAfterStartEnds) {
    // Repeated 20 times, so a slow-starting server thread would show up as a stop that hangs.
    for (int i = 0; i < 20; ++i) {
        FeedServer server;
        ASSERT_TRUE(server.start(0));
        server.stop();
    }
}

// A stop does not wait for clients to let their kept-alive connections go (a client's pool keeps them for
// minutes), and a request being answered when it comes still gets its whole answer.
TEST(FeedServerPort, AStopEndsIdleConnectionsAndFinishesTheAnswerInProgress) {
    FeedServerOptions options;
    // A keep-alive of 600 s, far longer than the 90 s the stop is given.
    options.keepAliveSeconds = 600;
    FeedServer server(options);
    ASSERT_TRUE(server.start(0));
    const std::string note = server.catalogue().noticeDocument();

    httplib::Client idle("127.0.0.1", server.port());
    idle.set_keep_alive(true);
    // This connection stays open and idle after its answer.
    auto first = idle.Get("/note2.json");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);

    // The next notice request is held inside the server while stop runs.
    server.setFault("/note2.json", {.hold = true});
    std::optional<httplib::Result> held;
    std::thread answering([&] {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(120, 0);
        held = c.Get("/note2.json");
    });
    ASSERT_TRUE(server.waitForInFlight("/note2.json", 1, 30));

    // Far below the keep-alive time: a stop that waited for the idle connection would not end within it.
    auto stopped = std::async(std::launch::async, [&] { server.stop(); });
    // The stop runs on its own thread, so a hang shows up as a timeout rather than a stuck run.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(90)), std::future_status::ready);
    answering.join();
    ASSERT_TRUE(held && *held);
    EXPECT_EQ((*held)->status, 200);
    // The held request still gets the whole notice body after the stop.
    EXPECT_EQ((*held)->body, note);
}

TEST(FeedCatalogue, SameSeedGivesSameBytesAndNamesCoverTheAwkwardCases) {
    // No server is started, so the base URL only goes into links.
    CatalogueOptions options{.seed = 5, .comicsPerWebsite = 25, .baseUrl = "http://127.0.0.1:9"};
    Catalogue a(options), b(options);
    for (const auto& site : a.websites()) {
        int s = site.index;
        // Two catalogues from one seed must agree byte for byte on every kind of document and
        // image.
        EXPECT_EQ(*a.indexDocument(s), *b.indexDocument(s));
        EXPECT_EQ(a.detailDocument(s, 7), b.detailDocument(s, 7));
        EXPECT_EQ(a.pageListDocument(s, 7, 0), b.pageListDocument(s, 7, 0));
        EXPECT_EQ(a.tagFeedDocument(s, 1, 1), b.tagFeedDocument(s, 1, 1));
        EXPECT_EQ(a.updateDocument(s, 30), b.updateDocument(s, 30));
    }
    EXPECT_EQ(a.configDocument(), b.configDocument());
    EXPECT_EQ(a.topicsDocument(1), b.topicsDocument(1));
    EXPECT_EQ(a.pageImage(1, 3, 0, 2), b.pageImage(1, 3, 0, 2));
    EXPECT_EQ(a.pageImage(0, 3, 0, 2), b.pageImage(0, 3, 0, 2));
    EXPECT_EQ(a.coverImage(4, 9), b.coverImage(4, 9));

    options.seed = 6;
    Catalogue other(options);
    // Seed 6 must change both the documents and the images.
    EXPECT_NE(*a.indexDocument(0), *other.indexDocument(0));
    EXPECT_NE(a.pageImage(0, 3, 0, 2), other.pageImage(0, 3, 0, 2));
    // Pages of one chapter differ, so a client that stores one page twice is caught.
    EXPECT_NE(a.pageImage(0, 3, 0, 1), a.pageImage(0, 3, 0, 2));

    for (const auto& site : a.websites()) {
        SCOPED_TRACE(site.name);
        int s = site.index;
        // On every website, each awkward case sits at a fixed index. Comic 1 and chapter 0 of
        // comic 1 have a slash, and comics 2 and 3 have distinct names and links. Comic 2 repeats
        // a chapter name, comic 4 has no chapters, and comic 5 is switched off.
        EXPECT_NE(a.comic(s, 1).name.find('/'), std::string::npos);
        EXPECT_NE(a.chapter(s, 1, 0).name.find('/'), std::string::npos);
        EXPECT_NE(a.comic(s, 2).name, a.comic(s, 3).name);
        EXPECT_NE(a.detailLink(s, 2), a.detailLink(s, 3));
        EXPECT_EQ(a.chapter(s, 2, 1).name, a.chapter(s, 2, 2).name);
        EXPECT_EQ(a.comic(s, 4).chapterCount, 0);
        EXPECT_FALSE(a.comic(s, 5).isOn);
        bool nonAscii = site.language != 0;
        // On language 0 websites, comic 0's name starts with an ASCII byte. On the others it
        // starts with a byte of 0x80 or more, the lead byte of a multi-byte UTF-8 character.
        EXPECT_EQ(static_cast<unsigned char>(a.comic(s, 0).name[0]) >= 0x80, nonAscii);
        // A chapter's full title begins with its name, so the list look tells chapters apart.
        for (int k = 0; k < a.comic(s, 7).chapterCount; ++k) {
            const auto chapter = a.chapter(s, 7, k);
            if (!chapter.title.empty()) {
                // rfind from position 0 is a prefix test: the title must start with the chapter
                // name.
                EXPECT_EQ(chapter.title.rfind(chapter.name, 0), 0u) << chapter.title;
            }
        }
    }
    // A topic lists each comic once.
    for (size_t language = 0; language < a.languages().size(); ++language) {
        for (const auto& topic : a.topics(static_cast<int>(language))) {
            std::set<std::string> listed;
            for (const auto& c : topic.comics)
                EXPECT_TRUE(listed.insert(a.comic(c.website, c.comic).name).second)
                    << topic.catName << " lists a comic twice";
        }
    }
}

TEST(FeedCatalogue, DumpWritesFilesTheServerCanServeFromItsRoot) {
    // A temporary folder named by process id, cleared first so that files from an earlier run
    // cannot pass the checks.
    auto dir = std::filesystem::temp_directory_path() / ("feeddump-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Catalogue cat(CatalogueOptions{.seed = 3, .comicsPerWebsite = 8, .baseUrl = "http://127.0.0.1:9"});
    // The dump must return false. It writes 3 comics per website, with images for only one comic's
    // single chapter.
    ASSERT_FALSE(feedserver::dumpCatalogue(
        cat, dir, {.comicsPerWebsite = 3, .comicsWithPages = 1, .chaptersWithPages = 1}));

    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The configuration is stored gzipped under a mirror name, the alternate configuration as
    // plain text, and the index gzipped.
    EXPECT_EQ(gunzip(read(dir / "AppEntrance2.gz")), cat.configDocument());
    EXPECT_EQ(read(dir / "AppEntrance_re.gz"), cat.alternateConfigDocument());
    EXPECT_EQ(gunzip(read(dir / "site/1/index.gz")), *cat.indexDocument(1));
    // Only the first three comics, 0 to 2, get detail files.
    EXPECT_TRUE(std::filesystem::exists(dir / "site/2/comic/2.gz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "site/2/comic/3.gz"));
    // The chapter with pages is the newest one, numbered chapterCount - 1, and website 1 names its
    // page files "page N.webp".
    int newest = cat.comic(1, 0).chapterCount - 1;
    EXPECT_TRUE(isWebp(read(dir / ("img/1/0/" + std::to_string(newest) + "/page 1.webp"))));

    // A file below the root replaces the generated answer at its path.
    std::ofstream(dir / "note2.json") << R"({"noteId":"edited"})";
    // Uses the same seed and comic count as the dumped catalogue, so generated answers match the
    // dumped ones, and root points the server at the dump.
    FeedServer server(FeedServerOptions{.catalogue = {.seed = 3, .comicsPerWebsite = 8}, .root = dir});
    ASSERT_TRUE(server.start(0));
    httplib::Client client("127.0.0.1", server.port());
    EXPECT_EQ(client.Get("/note2.json")->body, R"({"noteId":"edited"})");
    EXPECT_EQ(client.Get("/site/0/comic/7.gz")->status, 200); // not dumped, still generated
    server.stop();
    // Removed after the server has stopped.
    std::filesystem::remove_all(dir);
}

TEST(FeedServerGlob, StarMatchesAnyRun) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    // A star matches any run of characters, slashes included, and the pattern must match the whole
    // path, so an extra trailing character or parts out of order fail.
    for (const Case& c :
         {Case{"/img/*", "/img/1/2/3/4.jpg", true}, Case{"/img/*", "/cover/1/2.jpg", false},
          Case{"*.webp", "/img/1/0/0/page 1.webp", true}, Case{"/site/*/index.gz", "/site/3/index.gz", true},
          Case{"/site/*/index.gz", "/site/3/index.gzx", false}, Case{"/note2.json", "/note2.json", true},
          Case{"/a*b*c", "/aXbYbZc", true}, Case{"/a*b*c", "/aXcYb", false}})
        EXPECT_EQ(FeedServer::globMatch(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}
