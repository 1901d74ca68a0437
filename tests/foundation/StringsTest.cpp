#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Plural.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/Strings.h"

using namespace platform;

TEST(Strings, TableReaderTakesEscapesCommentsAndSkipsBadLines) {
    auto table = parseStringsTable(R"(// header comment
/* block
   comment */
"plain" = "Plain text";
"quoted" = "Say \"hi\"\nthen go";
  "spaced"   =   "ok"  ;  // trailing comment
"broken" = "never closed;
"after" = "still read";
"noSemicolon" = "x"
"sameLine1" = "a"; "sameLine2" = "b";
"slash" = "a\\b";
"keyOnly";
)");
    EXPECT_EQ(table["plain"], "Plain text");
    EXPECT_EQ(table["quoted"], "Say \"hi\"\nthen go");
    EXPECT_EQ(table["spaced"], "ok");
    EXPECT_EQ(table.count("broken"), 0u);
    EXPECT_EQ(table["after"], "still read");
    EXPECT_EQ(table.count("noSemicolon"), 0u);
    EXPECT_EQ(table["sameLine1"], "a");
    EXPECT_EQ(table["sameLine2"], "b");
    EXPECT_EQ(table["slash"], "a\\b");
    EXPECT_EQ(table["keyOnly"], "keyOnly");
}

TEST(Strings, MissingKeyFallsBackToItself) {
    EXPECT_EQ(localizedString("no such key, surely"), "no such key, surely");
    EXPECT_EQ(localizedFormat("%@ of %d pages", "Ch 1", 20), "Ch 1 of 20 pages");
}

TEST(Strings, ArgumentsAreNeverReadAsFormats) {
    struct Case {
        const char* format;
        std::vector<FormatArgument> args;
        const char* expected;
    } cases[] = {
        {"%@", {"%s%n%@%d"}, "%s%n%@%d"},
        {"%@ / %@", {"%1$@", "%%"}, "%1$@ / %%"},
        {"%d", {"%n"}, "%n"}, // a text given for a number is shown as text
        {"%ldMB", {int64_t{-42}}, "-42MB"},
        {"%lld|%i|%u", {int64_t{9000000000}, 7, 3u}, "9000000000|7|3"},
        {"%.1f MiB", {2.25}, "2.2 MiB"},
        {"%05d", {42}, "00042"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"100%%", {}, "100%"},
        {"%@ and %@", {"one"}, "one and "}, // a missing argument inserts nothing
        {"%y%k%@", {"x"}, "%y%kx"},         // unknown directives stay as written
        {"%99999d", {1}, "%99999d"},        // an absurd width is not expanded
        {"tail %", {}, "tail %"},
        {"%@", {3.5}, "3.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWithArguments(c.format, c.args), c.expected) << c.format;
}

// Screens add their texts side by side; a key written twice would show one screen the other's text.
TEST(Strings, TheApplicationTableNamesEachKeyOnce) {
    auto path = resourcePath("en.strings");
    ASSERT_TRUE(path);
    auto text = readFile(*path);
    ASSERT_TRUE(text);
    std::map<std::string, int> seen;
    std::vector<std::string> repeated;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        // One entry a line: the key is the first quoted text of a line that starts with a quote.
        if (!line.empty() && line.front() == '"') {
            auto keyEnd = line.find('"', 1);
            if (keyEnd != std::string_view::npos && ++seen[std::string(line.substr(1, keyEnd - 1))] == 2)
                repeated.emplace_back(line.substr(1, keyEnd - 1));
        }
        start = end + 1;
    }
    EXPECT_TRUE(repeated.empty()) << ::testing::PrintToString(repeated);
}

// The table speaks British English: a screen saying "Favourite" beside one saying "Favorite" reads as
// a slip. Only the texts are checked; the keys are the system's own names and keep their spelling.
TEST(Strings, TheApplicationTableSpellsFavouriteOneWay) {
    auto path = resourcePath("en.strings");
    ASSERT_TRUE(path);
    auto text = readFile(*path);
    ASSERT_TRUE(text);
    std::vector<std::string> american;
    for (const auto& [key, value] : parseStringsTable(*text)) {
        std::string lower = value;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("favor") != std::string::npos) american.push_back(key + " = " + value);
    }
    EXPECT_TRUE(american.empty()) << ::testing::PrintToString(american);
    EXPECT_EQ(localizedString("favorited"), "Favourited");
}

// A count of one takes the table's "#one" text where it has one; other counts, and keys without one,
// the plain text.
TEST(Strings, ACountOfOneIsSaidForOne) {
    struct Row {
        const char* key;
        int64_t count;
        const char* expected;
    };
    for (const Row& row : std::vector<Row>{{"searchResult", 0, "0 results"},
                                           {"searchResult", 1, "1 result"},
                                           {"searchResult", 2, "2 results"},
                                           {"confirmDeleteNote", 1, "Delete the pages of 1 chapter?"},
                                           {"confirmDeleteNote", 3, "Delete the pages of 3 chapters?"},
                                           {"deletePartial", 1, "Delete (1)"},
                                           {"noSuchKeyAnywhere", 1, "noSuchKeyAnywhere"}}) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.count));
        EXPECT_EQ(localizedCountFormat(row.key, row.count), row.expected);
    }
    // The count comes first; the arguments after it are filled in as they are.
    EXPECT_EQ(localizedCountFormat("loadDoneMsg", 1, 12), "1 chapter, 12 pages");
    EXPECT_EQ(localizedCountFormat("loadDoneMsg", 2, 30), "2 chapters, 30 pages");
}
