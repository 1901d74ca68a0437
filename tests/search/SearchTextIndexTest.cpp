// The text index only narrows which rows the search's LIKE checks: every text must find exactly the
// rows, in the order, of the plain LIKE scan over the same table, before and after an update feed, and
// in index files written before the text index existed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "Classes/Catalogue/SearchQueries.h"
#include "Classes/Model/IndexStore.h"
#include "SearchFixture.h"

namespace {

using searchtest::Comic;

// Name, author and link of each row: the link tells duplicates apart.
using Rows = std::vector<std::string>;

Rows describe(const std::vector<SearchItem>& items) {
    Rows out;
    for (const auto& it : items)
        out.push_back(std::string(it.name().value_or("(null)")) + " | " +
                      std::string(it.author().value_or("(null)")) + " | " +
                      std::string(it.mJLink().value_or("")));
    return out;
}

// Texts that reach the index (three code points or more between wildcards) and texts that scan, with
// case, non-ASCII letters, wildcards, quotes and FTS query syntax.
const std::vector<std::string> kTexts = {
    "dragon",
    "DRAGON",
    "Dra",
    "rag",
    "lonely dragon",
    "Lonely Dragon of the North Sea and Beyond",
    "ago",
    "élan",
    "ÉLAN",
    "Élan",
    "É",
    "é",
    "lan",
    "日本語",
    "本語の",
    "語",
    "鬼滅の刃",
    "Ｄｒａ",
    "Kelvin",
    "kelvin",
    "\xE2\x84\xAA"
    "elvin", // KELVIN SIGN folds to "k" for the index, not for LIKE
    "100%",
    "%Lov",
    "Lo%ve",
    "a_b",
    "_ov",
    "x%y",
    "%%%",
    "___",
    "O'Brien",
    "o'brien",
    "'",
    "\"Quoted\"",
    "\"",
    "AND",
    "NOT",
    "OR",
    "dra*",
    "(dra)",
    "name:dra",
    "NEAR(a b)",
    "ab",
    "a",
    " ",
    "   ",
    "n S",
    "zzz",
    "qqq",
    "Vvvv",
    "Dragon\xFF",
    "\xC3\x28"
    "abc",
    "🐉 Dra",
    "🐉🐉🐉",
    "Smith",
    "smi",
    "Ann",
    "nn ",
};

class SearchTextIndexTest : public searchtest::SearchTest {
protected:
    // The rows above among many that share no trigram with the texts, so every text finds few enough
    // rows for the search to take the text index (it scans when a text's rows are a large part).
    static std::vector<Comic> withFillers(std::vector<Comic> comics) {
        for (int i = 0; i < 200; ++i)
            comics.push_back({"Qqqq #" + std::to_string(i), "Vvvv"});
        return comics;
    }

    const std::vector<Comic> comics = withFillers({
        {"Lonely Dragon", "Ann Smith"},
        {"lonely dragon", "ann smith"},
        {"LONELY DRAGON", "ANN SMITH"},
        {"Lonely Dragon of the North Sea and Beyond", "Bo"},
        {"Élan vital", "Zoë Brontë"},
        {"élan vital", "zoë"},
        {"日本語の本", "山田太郎"},
        {"鬼滅の刃", "吾峠呼世晴"},
        {"Ｄｒａｇｏｎ wide", "x"},
        {"\xE2\x84\xAA"
         "elvin scale",
         "K. Smith"},
        {"100% Love", "Kay"},
        {"1000 Love", "Kay"},
        {"a_b", "Zed"},
        {"axb", "Zed"},
        {"O'Brien Street", "Ann"},
        {"Quiet", "Mary O'Brien"},
        {"\"Quoted\" title", "AND OR NOT"},
        {"name:dra* (dra) NEAR(a b)", "someone"},
        {"🐉 Dragon egg", "🐉🐉🐉"},
        {std::nullopt, "Dragon Keeper"},
        {"Dragon without author", std::nullopt},
        {std::nullopt, std::nullopt},
        {"ab", "a"},
        {"   ", "n Smith"},
        {"Lonely Dragon", "Ann Smith"},
    });

    // The plain table scan the search answers for, run straight on the file.
    Rows scan(const std::string& site, const std::string& text) {
        SQLite::Database db(indexPath(site), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT name, author, mJLink FROM mangas WHERE name LIKE ?1 OR author "
                                    "LIKE ?1");
        query.bind(1, "%" + text + "%");
        Rows rows;
        while (query.executeStep()) {
            auto text = [&](int i) {
                return query.getColumn(i).isNull() ? std::string("(null)") : query.getColumn(i).getString();
            };
            rows.push_back(text(0) + " | " + text(1) + " | " + query.getColumn(2).getString());
        }
        return rows;
    }

    Rows search(const std::string& site, const std::string& text) {
        std::vector<SearchItem> rows;
        EXPECT_TRUE(SearchQueries::textSearch(site, text, rows)) << text;
        return describe(rows);
    }

    bool hasTextIndex(const std::string& site) {
        SQLite::Database db(indexPath(site), SQLite::OPEN_READONLY);
        return IndexStore::hasTextIndex(db);
    }

    void expectScanRows(const std::string& site, const char* when) {
        size_t found = 0;
        for (const auto& text : kTexts) {
            const Rows expected = scan(site, text);
            EXPECT_EQ(search(site, text), expected) << when << ": \"" << text << "\"";
            found += expected.size();
        }
        EXPECT_GT(found, 50u) << when; // the texts do find rows
    }
};

TEST_F(SearchTextIndexTest, FindsTheRowsOfTheTableScanBeforeAndAfterAnUpdateFeed) {
    buildIndex(english[0], comics);
    ASSERT_TRUE(hasTextIndex(english[0]));
    expectScanRows(english[0], "built");

    // The feed replaces the first "Lonely Dragon" and "Élan vital" (their links), with new authors, and
    // adds comics.
    nlohmann::json feed = nlohmann::json::array();
    auto row = [&](const std::string& name, const std::string& author, const std::string& link) {
        feed.push_back({{"name", name},
                        {"author", author},
                        {"cover", "c"},
                        {"latest", "Ch 9"},
                        {"mJLink", link},
                        {"r", "1"},
                        {"rn", "1"},
                        {"isOn", true},
                        {"genres", ""}});
    };
    const std::string links = "http://127.0.0.1/" + english[0] + "/";
    row("Lonely Dragon", "Cecil Newman", links + "0");
    row("Élan vital", "Ann Smith", links + "4");
    row("Brand new dragon", "Élodie", links + "new1");
    row("ÉLAN NOIR", "%_'\"", links + "new2");
    ASSERT_TRUE(AppDelegate::updateIndexStoreByUpdateIndexJson(std::make_shared<IndexItemJson>(feed.dump()),
                                                               AppDelegate::initDB(english[0])));
    ASSERT_EQ(scan(english[0], "Cecil").size(), 1u);
    ASSERT_EQ(scan(english[0], "Lonely Dragon").size(), 5u); // its namesake of another link stays
    ASSERT_EQ(scan(english[0], "Zoë Brontë").size(), 0u);
    expectScanRows(english[0], "updated");
    EXPECT_EQ(search(english[0], "Brand new"), scan(english[0], "Brand new"));
    EXPECT_EQ(search(english[0], "Zoë Brontë"), Rows{});
}

TEST_F(SearchTextIndexTest, FindsTheRowsOfTheTableScanHoweverManyRowsTheTextIndexGives) {
    // A few rows the text index gives are read one by one, more of them by one statement; rows holding
    // every trigram of the text but not the text itself are among them, and fillers keep the rows
    // below the part of the table where the search scans instead.
    for (const int holding : {1, 255, 256, 257, 450}) {
        std::vector<Comic> rows;
        for (int i = 0; i < 2500; ++i) {
            if (i % 5 == 0 && i / 5 < holding)
                rows.push_back({"Dragon #" + std::to_string(i), "Ann"});
            else if (i % 50 == 1)
                rows.push_back({"Ragon Drag #" + std::to_string(i), "Bo"});
            else
                rows.push_back({"Qqqq #" + std::to_string(i), "Vvvv"});
        }
        buildIndex(english[0], rows);
        ASSERT_TRUE(hasTextIndex(english[0]));
        for (const char* text : {"Dragon", "dragon #1", "Ragon Drag"}) {
            const Rows expected = scan(english[0], text);
            EXPECT_EQ(search(english[0], text), expected) << holding << " rows, \"" << text << "\"";
        }
        EXPECT_EQ(scan(english[0], "Dragon").size(), static_cast<size_t>(holding));
        ASSERT_TRUE(AppDelegate::removeIndexStoreFile(english[0]));
    }
}

TEST_F(SearchTextIndexTest, TheFullBuildFromTheFeedMakesTheTextIndexOverEveryRow) {
    AppDelegate::requestIndexsJsonByLan(std::string("English"), english[1]);
    settle();
    ASSERT_TRUE(hasTextIndex(english[1]));
    std::vector<std::string> texts;
    {
        SQLite::Database db(indexPath(english[1]), SQLite::OPEN_READONLY);
        SQLite::Statement rows(db, "SELECT name, author FROM mangas");
        while (rows.executeStep()) {
            texts.push_back(rows.getColumn(0).getString());
            texts.push_back(rows.getColumn(1).getString().substr(1));
        }
    }
    ASSERT_GE(texts.size(), 10u);
    for (const auto& text : texts) {
        EXPECT_FALSE(scan(english[1], text).empty()) << text;
        EXPECT_EQ(search(english[1], text), scan(english[1], text)) << text;
    }
}

TEST_F(SearchTextIndexTest, AnIndexWrittenWithoutTheTextIndexIsSearchedAndGetsItOnTheIndexQueue) {
    buildIndex(english[0], comics);
    {
        // As files of earlier versions are: the table alone.
        SQLite::Database db(indexPath(english[0]), SQLite::OPEN_READWRITE);
        db.exec("drop table mangas_text");
        for (const char* trigger : {"mangas_text_insert", "mangas_text_delete", "mangas_text_update"})
            db.exec(std::string("drop trigger ") + trigger);
        db.exec("insert into mangas (name, author, mJLink) values ('Dragon added later', 'x', 'l')");
    }
    ASSERT_FALSE(hasTextIndex(english[0]));
    AppDelegate::serialQueue()->setSuspended(true);
    expectScanRows(english[0], "before");
    EXPECT_FALSE(hasTextIndex(english[0])); // searching writes nothing itself
    AppDelegate::serialQueue()->setSuspended(false);
    settle();
    ASSERT_TRUE(hasTextIndex(english[0]));
    expectScanRows(english[0], "after");
    EXPECT_EQ(search(english[0], "added later").size(), 1u);
}

} // namespace
