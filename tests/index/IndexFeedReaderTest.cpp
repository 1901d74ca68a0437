// The streaming reader of index feeds, held against the document record of the same bytes: every feed it
// reads gives the document's rows and values, and what it refuses it says in the log.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;
using Outcome = IndexFeedReader::Outcome;
using FeedRow = IndexFeedReader::Row;

struct Row {
    std::array<std::optional<std::string>, FeedRow::kTextCount> texts{};
    int64_t rateCount = 0;
    std::optional<bool> isOn{};
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << "{";
    for (const auto& text : row.texts)
        *out << (text ? json(*text).dump() : "NULL") << ", ";
    *out << "rn " << row.rateCount << ", isOn " << (row.isOn ? (*row.isOn ? "1" : "0") : "NULL") << "}";
}

struct Reading {
    Outcome outcome = Outcome::Refused;
    std::vector<Row> rows;
    size_t runs = 0;
};

Reading readFeed(const std::string& gzipBytes, size_t cap = platform::inflateOutputCap()) {
    Reading reading;
    reading.outcome = IndexFeedReader::read(gzipBytes, cap, [&](std::span<const FeedRow> run) {
        ++reading.runs;
        for (const FeedRow& feedRow : run) {
            Row row;
            for (size_t column = 0; column < FeedRow::kTextCount; ++column)
                if (const std::string* text = feedRow.text(static_cast<FeedRow::Text>(column)))
                    row.texts[column] = *text;
            row.rateCount = feedRow.rateCount();
            row.isOn = feedRow.isOn();
            reading.rows.push_back(std::move(row));
        }
    });
    return reading;
}

// The rows of the document record, one for each element that is a comic: an object whose name and link
// are texts that are not empty; nothing when it refuses the text.
std::optional<std::vector<Row>> documentRows(const std::string& text) {
    IndexItemJson document(text);
    if (!document.indexItems()) return std::nullopt;
    std::vector<Row> rows;
    for (int64_t i = 0; i < static_cast<int64_t>(document.countOfIndexItems()); ++i) {
        const auto name = document.mangaNameByIndex(i);
        const auto link = document.mangaJLinkByIndex(i);
        if ((*document.indexItems())[static_cast<size_t>(i)].is_object() && name && !name->empty() && link &&
            !link->empty())
            rows.push_back(
                {{name, document.authorByIndex(i), document.coverUrlByIndex(i), document.latestChByIndex(i),
                  link, document.rateByIndex(i), document.genresByIndex(i)},
                 document.rateCountByIndex(i),
                 document.isOnByIndex(i)});
    }
    return rows;
}

// Rows written one after another ("{...},{...}", no object inside a row) made comics: a name and a link go
// first in each, so the row's own members still come after them and replace them.
std::string comics(std::string rows) {
    for (size_t at = rows.find('{'); at != std::string::npos; at = rows.find('{', at + 1)) {
        const std::string fields =
            rows[at + 1] == '}' ? R"("name":"n","mJLink":"l")" : R"("name":"n","mJLink":"l",)";
        rows.insert(at + 1, fields);
    }
    return rows;
}

enum class Expect {
    Rows,    // the reader reads it, with the document's rows
    Refused, // the reader refuses it though the document parser stops short and takes it
    NoFeed,  // neither takes it
};

struct DocumentCase {
    const char* label;
    std::string text;
    Expect expect;
    // What the refusal's line says, after "indexs json initWithData error is= "; nothing: any reason.
    const char* reason = nullptr;
};

void expectAsDocument(const DocumentCase& c) {
    SCOPED_TRACE(c.label);
    std::optional<std::vector<Row>> rows;
    {
        platform::Log::Capture documentLog;
        rows = documentRows(c.text);
    }
    platform::Log::Capture log;
    const Reading reading = readFeed(platform::gzipCompress(c.text));
    switch (c.expect) {
    case Expect::Rows:
        ASSERT_EQ(reading.outcome, Outcome::Complete);
        ASSERT_TRUE(rows);
        EXPECT_EQ(reading.rows, *rows);
        EXPECT_TRUE(log.lines().empty());
        return;
    case Expect::Refused:
        EXPECT_EQ(reading.outcome, Outcome::Refused);
        EXPECT_TRUE(rows);
        break;
    case Expect::NoFeed:
        EXPECT_EQ(reading.outcome, Outcome::Refused);
        EXPECT_FALSE(rows);
        break;
    }
    // One line says why.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string prefix = "indexs json initWithData error is= ";
    EXPECT_TRUE(log.lines()[0].starts_with(prefix)) << log.lines()[0];
    if (c.reason) {
        EXPECT_EQ(log.lines()[0], prefix + c.reason);
    }
}

TEST(IndexFeedReaderTest, ReadsEveryValueAsTheDocumentDoes) {
    const std::vector<DocumentCase> cases = {
        {"no rows", "[]", Expect::Rows},
        {"white space around and inside",
         " \t\r\n[ \n{ \"name\" : \"a\" , \"mJLink\" : \"l\" } ,\n{\"mJLink\":\"l\",\"name\":\"b\"}\t]\n ",
         Expect::Rows},
        {"every column",
         R"([{"author":"A","cover":"http://c/1.jpg","genres":"x,y","isOn":true,"latest":"Ch.2",)"
         R"("mJLink":"http://d/1","name":"N","r":"4.5","rn":"120"}])",
         Expect::Rows},
        {"escapes and structure inside strings",
         R"([{"name":"a \"quoted\" ,], [{ name","author":"back\\slash\\","cover":"\u00e9\ud83d\ude00\/",)"
         R"("latest":"nul\u0000inside","genres":"\\\"","r":"\\","mJLink":"\u006c\"]"}])",
         Expect::Rows},
        {"other types read as absent",
         R"([{"name":"n","author":null,"cover":{"name":"inner"},"latest":["x"],"mJLink":"l","r":1.5,"genres":{}},)"
         R"({"name":"n","author":1,"cover":true,"latest":false,"mJLink":"l","r":[],"genres":2.5}])",
         Expect::Rows},
        {"rn read from the start of its text",
         comics(
             R"([{"rn":"  42abc"},{"rn":"-7"},{"rn":"+5"},{"rn":"+-5"},{"rn":"- 5"},{"rn":"99999999999999999999"},)"
             R"({"rn":"-9223372036854775808"},{"rn":"-99999999999999999999"},{"rn":""},{"rn":"abc"},{"rn":42},)"
             R"({"rn":null},{"rn":"\t\n007"},{"rn":"\u000b9"}])"),
         Expect::Rows},
        {"isOn from booleans and numbers only",
         comics(
             R"([{"isOn":true},{"isOn":false},{"isOn":1},{"isOn":0},{"isOn":-0.0},{"isOn":0.5},{"isOn":1e-400},)"
             R"({"isOn":4.9e-324},{"isOn":18446744073709551615},{"isOn":-3},{"isOn":"true"},{"isOn":null},)"
             R"({"isOn":[1]},{}])"),
         Expect::Rows},
        {"a later member replaces an earlier one",
         R"([{"name":"first","name":"second","author":"a","author":7,"isOn":true,"isOn":"no","rn":"3","rn":4,)"
         R"("mJLink":"l"}])",
         Expect::Rows},
        {"members of nested values are no columns",
         R"([{"extra":{"name":"inner","isOn":true,"rn":"5"},"list":[{"name":"deep"}],"name":"outer",)"
         R"("mJLink":"l"}])",
         Expect::Rows},
        {"keys written with escapes", R"([{"na\u006de":"by escape","\u0069sOn":1,"mJ\u004cink":"l"}])",
         Expect::Rows},
        // Forms the document parser takes are read as it reads them.
        {"byte-order mark", "\xEF\xBB\xBF[{\"name\":\"a\",\"mJLink\":\"l\"}]", Expect::Rows},
        {"byte-order mark and white space", "\xEF\xBB\xBF \n[{\"name\":\"a\",\"mJLink\":\"l\"}]",
         Expect::Rows},
        {"integers beyond 64 bits",
         comics(
             R"([{"name":"a","n":123456789012345678901234567890},{"isOn":-123456789012345678901234567890},)"
             R"({"isOn":100000000000000000000000000000000000000000,"rn":"1","name":"b"},{"rn":"2"}])"),
         Expect::Rows},
        {"a NUL closing the text", R"([{"name":"a","mJLink":"l"}])" + std::string(" \0\0", 3), Expect::Rows},
        {"nesting at the bound",
         "[{\"deep\":" + std::string(510, '[') + std::string(510, ']') + ",\"name\":\"a\",\"mJLink\":\"l\"}]",
         Expect::Rows},
        // Where the document parser stops at a NUL, the reader refuses what follows it.
        {"text after a NUL", std::string("[{\"name\":\"a\"}]\0tail", 19), Expect::Refused,
         "text after a NUL"},
        {"white space after a NUL", std::string("[{\"name\":\"a\"}]\0\n", 16), Expect::Refused,
         "text after a NUL"},
        {"nesting past the bound",
         "[{\"deep\":" + std::string(511, '[') + std::string(511, ']') + ",\"name\":\"a\"}]", Expect::NoFeed,
         "the document nests deeper than 512 levels"},
        {"nesting past 1024 levels",
         "[{\"deep\":" + std::string(1100, '[') + std::string(1100, ']') + ",\"name\":\"a\"}]",
         Expect::NoFeed, "the document nests deeper than 512 levels"},
        {"a byte-order mark cut short", "\xEF\xBB[]", Expect::NoFeed},
        {"a byte-order mark after white space", " \xEF\xBB\xBF[]", Expect::NoFeed},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[]", Expect::NoFeed},
        {"a NUL before the array", std::string("\0[]", 3), Expect::NoFeed},
        {"a NUL between rows", std::string("[{},\0{}]", 8), Expect::NoFeed},
        {"a big integer in a broken row", R"([{"n":123456789012345678901234567890,}])", Expect::NoFeed},
        {"nothing", "", Expect::NoFeed},
        {"white space only", " \n", Expect::NoFeed},
        {"an object", R"({"name":"a"})", Expect::NoFeed},
        {"a string", R"("[]")", Expect::NoFeed},
        {"trailing comma", R"([{"name":"a"},])", Expect::NoFeed},
        {"leading comma", R"([,{"name":"a"}])", Expect::NoFeed},
        {"two commas", R"([{"name":"a"},,{"name":"b"}])", Expect::NoFeed},
        {"missing comma", "[{} {}]", Expect::NoFeed},
        {"unclosed", R"([{"name":"a"})", Expect::NoFeed},
        {"closed by a brace", "[{}}", Expect::NoFeed},
        {"text after the array", "[]x", Expect::NoFeed, "text after the array"},
        {"a second array", "[][]", Expect::NoFeed},
        {"bad literal deep in a row", R"([{"name":"a","x":[tru]}])", Expect::NoFeed},
        {"control character in a string", "[\"a\x01\"]", Expect::NoFeed},
        {"overlong UTF-8", "[\"\xC0\x80\"]", Expect::NoFeed},
        {"lone surrogate", R"(["\ud800"])", Expect::NoFeed},
        {"number overflow", "[1e400]", Expect::NoFeed},
    };
    for (const auto& c : cases)
        expectAsDocument(c);
}

// An element that is no comic (not an object, or an object without a name or a link to open it by) gives
// no row, and one line counts them; a feed of nothing else is no feed. Strays may fill whole pieces the
// reader cuts, and stand beside a number only the document parser reads.
TEST(IndexFeedReaderTest, ElementsThatAreNotComicsGiveNoRowAndOneLine) {
    std::string strays;
    for (int i = 0; i < 20000; ++i)
        strays += R"([1,{"name":"nested","mJLink":"l"}],"stray",)";
    struct Case {
        const char* label;
        std::string text;
        Outcome outcome;
        std::vector<std::string> names;
        std::vector<std::string> logged;
    };
    const std::string skipped = "index feed: elements skipped, not an object with a comic's name and link: ";
    const std::string noComic =
        "index feed refused: none of its elements is an object with a comic's name and link";
    const std::vector<Case> cases = {
        {"strays among comics",
         R"([1,{"name":"a","mJLink":"l"},"two",null,true,[{"name":"nested","mJLink":"l"}],{"mJLink":"l","name":"b"}])",
         Outcome::Complete,
         {"a", "b"},
         {skipped + "5"}},
        {"nothing but strays", R"([1, "two", null, [3]])", Outcome::Refused, {}, {noComic}},
        {"objects with none of a comic's fields",
         R"([{}, {"unknown": 1}, {}])",
         Outcome::Refused,
         {},
         {noComic}},
        // A name to find it by and a link to open it by, both texts and not empty, whatever else it holds.
        {"objects short of a name or a link among comics",
         R"([{"name":"a","mJLink":"l"},{"name":"no link","author":"x","latest":"Ch.1"},{"mJLink":"no name"},)"
         R"({"name":"","mJLink":"l"},{"name":"empty link","mJLink":""},{"name":1,"mJLink":"l"},)"
         R"({"name":"null link","mJLink":null},{"name":"link taken back","mJLink":"l","mJLink":false},)"
         R"({"name":"nested","x":{"mJLink":"l"}},{"name":"b","mJLink":"l"},{}])",
         Outcome::Complete,
         {"a", "b"},
         {skipped + "9"}},
        {"objects short of a name or a link and strays",
         R"([{"name":"no link"},7,{"mJLink":"no name"}])",
         Outcome::Refused,
         {},
         {noComic}},
        {"pieces of strays alone between comics",
         R"([{"name":"a","mJLink":"l"},)" + strays + R"({"name":"b","mJLink":"l"}])",
         Outcome::Complete,
         {"a", "b"},
         {skipped + "40000"}},
        {"a stray beside an integer beyond 64 bits",
         R"([123456789012345678901234567890,{"name":"a","mJLink":"l","n":123456789012345678901234567890},)"
         R"({"name":"no link","n":123456789012345678901234567890}])",
         Outcome::Complete,
         {"a"},
         {skipped + "2"}},
        {"no elements at all", "[]", Outcome::Complete, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::Log::Capture log;
        const Reading reading = readFeed(platform::gzipCompress(c.text));
        EXPECT_EQ(reading.outcome, c.outcome);
        std::vector<std::string> names;
        for (const Row& row : reading.rows)
            names.push_back(row.texts[FeedRow::kName].value_or("(none)"));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(log.lines(), c.logged);
        if (c.outcome == Outcome::Complete) {
            EXPECT_EQ(reading.rows, *documentRows(c.text));
        }
    }
}

// Many rows whose strings carry quotes, backslashes, commas and brackets, at lengths that put every kind
// of byte at the reader's piece and inflate boundaries somewhere.
std::string trickyFeed(int rows) {
    json feed = json::array();
    for (int i = 0; i < rows; ++i) {
        const std::string filler(static_cast<size_t>(i * 37 % 301), 'x');
        // Appended: GCC 12 at -O3 takes a literal + text for an overlapping or oversized copy (-Wrestrict,
        // -Wstringop-overflow).
        feed.push_back({{"name", std::string("n").append(std::to_string(i)) + filler + "\\\"],{"},
                        {"author", std::string(static_cast<size_t>(i % 5), '\\')},
                        {"cover", "\",\""},
                        {"isOn", i % 3 == 0},
                        {"rn", std::to_string(i)},
                        {"mJLink", std::string("l").append(std::to_string(i)) + "\\"},
                        {"x", json::array({json::object({{"name", "]"}}), "[{"})}});
    }
    return feed.dump();
}

TEST(IndexFeedReaderTest, ALongFeedArrivesInRunsWithTheDocumentsRows) {
    const std::string text = trickyFeed(4000);
    const Reading reading = readFeed(platform::gzipCompress(text));
    ASSERT_EQ(reading.outcome, Outcome::Complete);
    EXPECT_EQ(reading.rows, *documentRows(text));
    // Piece by piece, so neither the whole text nor a tree of it is ever held.
    EXPECT_GT(reading.runs, 3u);
}

// A comic's row object of exactly `bytes` bytes.
std::string rowOfLength(size_t bytes) {
    return "{\"mJLink\":\"l\",\"name\":\"" + std::string(bytes - 24, 'x') + "\"}";
}

TEST(IndexFeedReaderTest, AMisplacedCommaIsRefusedWhereverThePiecesAreCut) {
    // Each text puts the comma at the given offset, around every multiple of 16 KiB the reader may cut or
    // inflate at; the array without the fault is read whole.
    for (size_t boundary = 16 * 1024; boundary <= 256 * 1024; boundary += 16 * 1024) {
        for (size_t comma = boundary - 1; comma <= boundary + 1; ++comma) {
            SCOPED_TRACE(comma);
            const std::string first = rowOfLength(comma - 1);
            const std::string second = rowOfLength(100);
            const Reading good = readFeed(platform::gzipCompress("[" + first + "," + second + "]"));
            EXPECT_EQ(good.outcome, Outcome::Complete);
            EXPECT_EQ(good.rows.size(), 2u);
            for (const std::string& bad : {"[" + first + ",]", "[" + first + ",," + second + "]",
                                           "[" + first + ", ,", "[" + first + "," + second + ",]"})
                EXPECT_EQ(readFeed(platform::gzipCompress(bad)).outcome, Outcome::Refused);
        }
    }
}

std::string zlibCompress(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

std::string rawDeflate(const std::string& text) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

struct StreamCase {
    const char* label;
    std::string bytes;
    bool whole;
};

TEST(IndexFeedReaderTest, TakesTheCompressedStreamsInflateTakesAndNoOthers) {
    const std::string text = trickyFeed(300);
    const std::string gzip = platform::gzipCompress(text);
    std::string badCrc = gzip;
    badCrc[badCrc.size() - 6] ^= 0x01;
    std::vector<StreamCase> cases = {
        {"gzip", gzip, true},
        {"two gzip members",
         platform::gzipCompress(text.substr(0, 5000)) + platform::gzipCompress(text.substr(5000)), true},
        {"zlib", zlibCompress(text), true},
        {"raw deflate", rawDeflate(text), false},
        {"a byte after the stream", gzip + "x", false},
        {"zero bytes after the stream", gzip + std::string(4, '\0'), false},
        {"a cut second member", gzip + gzip.substr(0, gzip.size() / 2), false},
        {"a damaged check sum", badCrc, false},
        {"plain text", text, false},
        {"nothing", "", false},
    };
    for (size_t cut : {size_t{1}, size_t{10}, gzip.size() / 3, gzip.size() - 8, gzip.size() - 1})
        cases.push_back({"cut short", gzip.substr(0, cut), false});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::inflate(c.bytes).has_value(), c.whole);
        const Reading reading = readFeed(c.bytes);
        EXPECT_EQ(reading.outcome, c.whole ? Outcome::Complete : Outcome::Refused);
        if (c.whole) {
            EXPECT_EQ(reading.rows.size(), 300u);
        }
    }

    // The cap on inflated bytes holds to the byte.
    EXPECT_EQ(readFeed(gzip, text.size()).outcome, Outcome::Complete);
    EXPECT_EQ(readFeed(gzip, text.size() - 1).outcome, Outcome::Refused);
}

TEST(IndexFeedReaderTest, WhatTheSinkThrowsStopsTheReadingAndComesBack) {
    const std::string gzip = platform::gzipCompress(trickyFeed(4000));
    int runs = 0;
    EXPECT_THROW(IndexFeedReader::read(gzip, platform::inflateOutputCap(),
                                       [&](std::span<const FeedRow>) {
                                           ++runs;
                                           throw std::runtime_error("disk full");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(runs, 1);
}

} // namespace
