#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Presenter.h"
#include "support/CatalogueServerTest.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace indextest {

using nlohmann::json;

// One row of "mangas" as stored.
struct Row {
    std::optional<std::string> name{}, author{}, cover{}, latest{}, mJLink{}, r{};
    std::optional<int64_t> rn{}, isOn{};
    std::optional<std::string> genres{};
};

inline std::map<std::string, int> nameCounts(const std::vector<Row>& rows) {
    std::map<std::string, int> counts;
    for (const auto& row : rows)
        ++counts[row.name.value_or("(null)")];
    return counts;
}

// A fresh home whose shared configuration is the sample feed server's (read from the cache, as a later
// launch does), with the website records stored and every process-wide state of the index and feed
// code back to a new process's. HTTP goes to the server on 127.0.0.1.
class IndexTest : public CatalogueServerTest {
protected:
    static void SetUpTestSuite() {
        // Enough comics that a 60-day update feed names more than a lowered parameter limit.
        feedserver::FeedServerOptions options;
        options.catalogue.comicsPerWebsite = 300;
        startServer(options);
    }
    static void TearDownTestSuite() { stopServer(); }

    void SetUp() override {
        startProcess();
        resetProcessState();
        installConfiguration(configDocument());
    }

    void TearDown() override {
        releaseServer();
        settle();
        resetProcessState();
        endProcess();
    }

    static void resetProcessState() {
        resetApplicationState();
        platform::LocalNotifications::shared().reset();
        platform::BackgroundFetch::shared().reset();
        platform::ui::Hud::shared().reset();
        platform::ui::Presenter::shared().reset();
    }

    // The website entry named so inside a configuration document.
    static json& siteEntry(json& document, const std::string& name) {
        for (auto& language : document["mangaSource"])
            for (auto& site : language["websites"])
                if (site["name"] == name) return site;
        throw std::runtime_error("no website " + name);
    }

    static std::string siteName(int site) { return catalogue().websites()[static_cast<size_t>(site)].name; }
    static std::string lanOf(int site) {
        return catalogue()
            .languages()[static_cast<size_t>(catalogue().websites()[static_cast<size_t>(site)].language)]
            .lan;
    }

    static void useWebsite(int site) {
        for (const auto& record : AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags())
            if (record.stringOr("name") == siteName(site))
                StaticParameters::setWebsiteInUseDic(*record.asDictionary());
        ASSERT_EQ(StaticParameters::websiteInUse(), siteName(site));
    }

    // Stores the configured version of the website as the one its index was built with.
    static void markBuiltWithConfiguredVersion(int site) {
        AppDelegate::setDBVersionWhenCreated(siteName(site));
    }

    // Dates every website's last index update `days` days back, so the update feed asked is that day count.
    static void setLastIndexUpdateDaysAgo(int days) {
        platform::ScopedManualClock clock(0, platform::Date::systemNow().addingTimeInterval(-days * 86400.0));
        for (const auto& site : catalogue().websites())
            StaticParameters::saveIndexUpdateDateByWebsite(site.name);
    }

    // Until the index queue and the main queue have nothing left.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            AppDelegate::serialQueue()->waitAll();
            platform::RunLoop::main().drain();
        }
    }

    static std::filesystem::path indexPath(const std::string& website) {
        return *ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(website));
    }

    static std::vector<Row> readRows(const std::string& website) {
        std::vector<Row> rows;
        if (!std::filesystem::exists(indexPath(website))) return rows;
        SQLite::Database db(indexPath(website).string(), SQLite::OPEN_READONLY);
        if (!db.tableExists("mangas")) return rows;
        SQLite::Statement q(db,
                            "select name, author, cover, latest, mJLink, r, rn, isOn, genres from mangas");
        auto text = [&](int c) -> std::optional<std::string> {
            if (q.getColumn(c).isNull()) return std::nullopt;
            return q.getColumn(c).getString();
        };
        auto integer = [&](int c) -> std::optional<int64_t> {
            if (q.getColumn(c).isNull()) return std::nullopt;
            return q.getColumn(c).getInt64();
        };
        while (q.executeStep())
            rows.push_back(
                {text(0), text(1), text(2), text(3), text(4), text(5), integer(6), integer(7), text(8)});
        return rows;
    }

    // Rows written straight into the website's index (creating the table).
    static void seedRows(const std::string& website, const std::vector<Row>& rows) {
        auto db = AppDelegate::initDB(website);
        ASSERT_TRUE(db);
        db->exec("create table if not exists mangas (name text, author text, cover text, latest text, mJLink "
                 "text, "
                 "r text, rn integer, isOn boolean, genres text)");
        SQLite::Statement insert(*db, IndexStore::kInsertMangaSql);
        for (const auto& row : rows) {
            int i = 1;
            for (const auto* v : {&row.name, &row.author, &row.cover, &row.latest, &row.mJLink, &row.r}) {
                if (*v)
                    insert.bind(i, **v);
                else
                    insert.bind(i);
                ++i;
            }
            insert.bind(7, static_cast<int64_t>(row.rn.value_or(0)));
            insert.bind(8);
            if (row.genres)
                insert.bind(9, *row.genres);
            else
                insert.bind(9);
            insert.exec();
            insert.reset();
        }
    }

    // The update of website 0, in use, over an index of `seeded` rows, its 60-day update feed answered with
    // `bytes` (the last update dated 100 days back); the update date as it was before. The status bar's
    // history starts empty.
    static std::optional<platform::Date> updateSeededIndexWith(const std::vector<Row>& seeded,
                                                               const std::string& bytes) {
        const std::string site = siteName(0);
        AppDelegate::removeIndexStoreFile(site);
        seedRows(site, seeded);
        setLastIndexUpdateDaysAgo(100);
        const auto before = StaticParameters::getIndexUpdateDateByWebsite(site);
        serveInstead("/site/0/update/60.gz", bytes);
        platform::ui::Hud::shared().reset();
        AppDelegate::updateIndexStore(site);
        settle();
        return before;
    }

    // The feed rows as the server serves them.
    static json indexFeed(int site) { return json::parse(*catalogue().indexDocument(site)); }
    static json updateFeed(int site, int days) { return json::parse(catalogue().updateDocument(site, days)); }
};

} // namespace indextest
