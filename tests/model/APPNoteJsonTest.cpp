/*
 * Checks that a note document's id, title and message come out only when they are JSON strings,
 * that the validity flag is true for YES in any letter case, and that unreadable input leaves no
 * dictionary and logs exactly one line carrying the parser's reason.
 */
#include <gtest/gtest.h>

#include "Classes/Model/APPNoteJson.h"
#include "platform/foundation/Log.h"

namespace {

TEST(APPNoteJson, ReadsTheNoticeAndItsValidity) {
    struct Case {
        const char* document;
        std::optional<std::string> id, title, message;
        bool valid;
    };
    // In the last case the id is a number and the message an array, so neither reads as text, and
    // with no flag present the note is not valid.
    const Case cases[] = {
        {R"({"noteId":"n1","noteTitle":"T","noteMessage":"M","noteIsValid":"YES"})", "n1", "T", "M", true},
        {R"({"noteId":"n1","noteMessage":"M","noteIsValid":"yEs"})", "n1", std::nullopt, "M", true},
        {R"({"noteId":"n1","noteMessage":"M","noteIsValid":"no"})", "n1", std::nullopt, "M", false},
        {R"({"noteId":7,"noteMessage":["M"]})", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        APPNoteJson note(c.document);
        ASSERT_NE(note.dic(), nullptr);
        EXPECT_EQ(note.noteId(), c.id);
        EXPECT_EQ(note.noteTitle(), c.title);
        EXPECT_EQ(note.noteMessage(), c.message);
        EXPECT_EQ(note.isValid(), c.valid);
    }
}

TEST(APPNoteJson, UnreadableBytesLogTheParsersReason) {
    // An empty text, an object cut off after its first key and a top-level array each fail to give
    // a dictionary.
    for (const char* document : {"", "{\"noteId\":", "[1]"}) {
        SCOPED_TRACE(document);
        platform::Log::Capture capture;
        APPNoteJson note(document);
        EXPECT_EQ(note.dic(), nullptr);
        EXPECT_FALSE(note.isValid());
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("tags json initWithData error is= ")) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("tags json initWithData error is= ").size());
    }
    // With no bytes at all the factory gives null instead of an object.
    EXPECT_EQ(APPNoteJson::initWithData(std::nullopt), nullptr);
}

} // namespace
