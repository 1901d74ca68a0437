#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

using namespace platform;

namespace {

Value sampleDocument() {
    return Value(Value::Dictionary{
        {"bool", true},
        {"false", false},
        {"zero", 0},
        {"small", 7},
        {"negative", -5},
        {"int64 min", static_cast<long long>(std::numeric_limits<int64_t>::min())},
        {"int64 max", static_cast<long long>(std::numeric_limits<int64_t>::max())},
        {"uint32 edge", 4294967296LL},
        {"real", 2.5},
        {"negative real", -1e-3},
        {"string", "One Piece"},
        {"cjk", "海贼王 ワンピース"},
        {"empty", ""},
        {"data", Value::Data{0, 1, 2, 0xff}},
        {"date", Date(818899200.25)},
        {"array", Value::Array{1, "two", Value::Array{}, Value::Dictionary{}}},
        {"nested", Value::Dictionary{{"a", Value::Dictionary{{"b", Value::Array{3.0}}}}}},
    });
}

// A binary property list from hand-made objects: 4-byte offsets, 2-byte object references.
std::string bplist(const std::vector<std::string>& objects, uint16_t top = 0) {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += o;
    }
    auto bigEndian = [&out](uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    uint64_t tableOffset = out.size();
    for (uint32_t off : offsets)
        bigEndian(off, 4);
    out += std::string(6, '\0');  // unused, sort version
    out += '\x04';                // offset width
    out += '\x02';                // reference width
    bigEndian(objects.size(), 8); // object count
    bigEndian(top, 8);            // top object
    bigEndian(tableOffset, 8);    // offset table position
    return out;
}

std::string ref(uint16_t r) {
    return {static_cast<char>(r >> 8), static_cast<char>(r & 0xff)};
}

} // namespace

TEST(PropertyList, HandMadeBinaryFixtures) {
    // The helper itself makes documents the reader accepts: {"a": 1}.
    EXPECT_EQ(parsePropertyList(bplist({"\xD1" + ref(1) + ref(2),
                                        "\x51"
                                        "a",
                                        "\x10\x01"})),
              Value(Value::Dictionary{{"a", 1}}));
    // One string shared by two references is fine.
    EXPECT_EQ(parsePropertyList(bplist({"\xA2" + ref(1) + ref(1), "\x51"
                                                                  "s"})),
              Value(Value::Array{"s", "s"}));

    // Appended: GCC 12 at -O3 takes "\xA2" + text for an overlapping copy (-Wrestrict).
    std::vector<std::string> laughs; // each array holds the next one twice: 2^40 values expanded
    for (uint16_t i = 0; i < 40; ++i)
        laughs.push_back(std::string("\xA2").append(ref(i + 1)).append(ref(i + 1)));
    laughs.push_back("\x10\x01");
    std::vector<std::string> deep; // 600 arrays, one inside the next
    for (uint16_t i = 0; i < 600; ++i)
        deep.push_back(std::string("\xA1").append(ref(i + 1)));
    deep.push_back("\x10\x01");

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"array holding itself", bplist({"\xA1" + ref(0)})},
        {"two arrays holding each other", bplist({"\xA1" + ref(1), "\xA1" + ref(0)})},
        {"key with NUL", bplist({"\xD1" + ref(1) + ref(2),
                                 std::string("\x53"
                                             "a\0b",
                                             4),
                                 "\x51"
                                 "x"})},
        {"UTF-16 key with NUL", bplist({"\xD1" + ref(1) + ref(2), std::string("\x61\0\0", 3),
                                        "\x51"
                                        "x"})},
        {"key that is a number", bplist({"\xD1" + ref(1) + ref(1), "\x10\x05"})},
        {"reference past the end", bplist({"\xA1" + ref(7)})},
        {"string longer than the file", bplist({"\x5F\x10\x7F"
                                                "abc"})},
        {"length of unknown width", bplist({"\x5F\x17"
                                            "abc"})},
        {"top object past the end", bplist({"\x10\x01"}, 3)},
        {"unknown marker", bplist({"\x70"})},
        {"shared-reference explosion", bplist(laughs)},
        {"deep nesting", bplist(deep)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePropertyList(c.bytes), std::nullopt) << c.what;
}

TEST(PropertyList, BinaryRoundTripKeepsEveryType) {
    Value doc = sampleDocument();
    std::string bytes = binaryPropertyList(doc);
    ASSERT_TRUE(bytes.starts_with("bplist00"));
    auto back = parsePropertyList(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
    EXPECT_EQ(back->find("negative")->type(), Value::Type::Integer);
    EXPECT_EQ(back->find("int64 min")->asInteger(), std::numeric_limits<int64_t>::min());
}

TEST(PropertyList, DatesRoundTripToTheMicrosecond) {
    const double seconds[] = {0, 1.5, 818899200.123456, -978307200.0, -100.25, -1.75, 2147483647.0};
    for (double s : seconds) {
        auto back = parsePropertyList(binaryPropertyList(Value(Value::Array{Date(s)})));
        ASSERT_TRUE(back) << s;
        auto d = (*back->asArray())[0].asDate();
        ASSERT_TRUE(d) << s;
        EXPECT_NEAR(d->timeIntervalSinceReferenceDate(), s, 2e-6) << s;
    }
    // Out of the library's range: kept at its edge rather than wrapped to another century.
    auto far = parsePropertyList(binaryPropertyList(Value(Value::Array{Date(1e12)})));
    ASSERT_TRUE(far);
    EXPECT_EQ((*far->asArray())[0].asDate()->timeIntervalSinceReferenceDate(), 2147483647.0);
}

TEST(PropertyList, UidsReadAndWriteAsTheirDictionaryForm) {
    Value ref(Value::Dictionary{{"CF$UID", 3}});
    Value notRef(Value::Dictionary{{"CF$UID", "3"}});
    Value doc(Value::Dictionary{{"$top", Value::Dictionary{{"root", ref}}}, {"other", notRef}});
    std::string bytes = binaryPropertyList(doc);
    // A UID object marker (0x8N) is in the file, and it comes back as the same dictionary.
    EXPECT_NE(bytes.find('\x80'), std::string::npos);
    EXPECT_EQ(parsePropertyList(bytes), doc);
}

TEST(PropertyList, ReadsXml) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>appNoteIds</key>
	<array><string>n1</string><string>漫画</string></array>
	<key>count</key><integer>-42</integer>
	<key>ratio</key><real>0.5</real>
	<key>on</key><true/>
	<key>blob</key><data>AAEC</data>
	<key>when</key><date>2001-01-02T00:00:00Z</date>
</dict>
</plist>)";
    auto v = parsePropertyList(xml);
    ASSERT_TRUE(v);
    Value expected(Value::Dictionary{
        {"appNoteIds", Value::Array{"n1", "漫画"}},
        {"count", -42},
        {"ratio", 0.5},
        {"on", true},
        {"blob", Value::Data{0, 1, 2}},
        {"when", Date(86400)},
    });
    EXPECT_EQ(*v, expected);
}

TEST(PropertyList, NullsAreLeftOutAndANullRootWritesNothing) {
    Value doc(Value::Dictionary{{"keep", 1}, {"gone", Value()}, {"list", Value::Array{1, Value(), 2}}});
    auto back = parsePropertyList(binaryPropertyList(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(Value::Dictionary{{"keep", 1}, {"list", Value::Array{1, 2}}}));
    EXPECT_EQ(binaryPropertyList(Value()), "");
}

TEST(PropertyList, WritesWhatItReadsUpToTheNestingLimit) {
    auto nested = [](int depth) {
        Value v = 1;
        for (int i = 0; i < depth; ++i)
            v = Value(Value::Array{std::move(v)});
        return v;
    };
    Value deepest = nested(kMaxPropertyListDepth);
    std::string bytes = binaryPropertyList(deepest);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(parsePropertyList(bytes), deepest);
    EXPECT_EQ(binaryPropertyList(nested(kMaxPropertyListDepth + 1)), "");
    // A null one level too deep fails too: it is a member, left out only once it is reached.
    Value nullTooDeep = nested(kMaxPropertyListDepth);
    Value* inner = &nullTooDeep;
    while (!(*inner->asArray())[0].asInteger())
        inner = &(*inner->asArray())[0];
    (*inner->asArray())[0] = Value(Value::Array{Value()});
    EXPECT_EQ(binaryPropertyList(nullTooDeep), "");
}

TEST(PropertyList, TextsEndAtNul) {
    // Keys that become equal once cut keep the value set last, as setting them in turn would.
    Value doc(Value::Dictionary{{"a", 0},
                                {std::string("a\0b", 3), 1},
                                {std::string("a\0c", 3), 2},
                                {std::string("k\0", 2), Value()},
                                {"k", 5},
                                {"text", std::string("x\0y", 3)}});
    EXPECT_EQ(parsePropertyList(binaryPropertyList(doc)),
              Value(Value::Dictionary{{"a", 2}, {"k", 5}, {"text", "x"}}));
}

TEST(PropertyList, HostileInputGivesNothing) {
    std::string good = binaryPropertyList(sampleDocument());
    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    std::string closedDeepXml = deepXml;
    for (int i = 0; i < 100000; ++i)
        closedDeepXml += "</array>";
    closedDeepXml += "</plist>";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", "bplist00"},
        {"other magic", "bplist15" + good.substr(8)},
        {"JSON", R"({"a": 1})"},
        {"random text", "hello world"},
        {"cut binary", good.substr(0, good.size() / 2)},
        {"binary without trailer", good.substr(0, good.size() - 32)},
        {"unclosed XML", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
        {"XML with NUL", std::string("<plist><string>a\0b</string></plist>", 35)},
        {"deep XML", deepXml + "</plist>"},
        {"deep closed XML", closedDeepXml},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePropertyList(c.bytes), std::nullopt) << c.what;
}

TEST(PropertyList, DamagedBinaryNeverCrashes) {
    // Every cut and a sweep of byte flips over a real document: the reader may decode something or
    // nothing, but must stay inside its buffer (the sanitizer build checks that).
    const std::string binary = binaryPropertyList(sampleDocument());
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>a</key><array><string>x&amp;y</string><integer>-1</integer>
<real>1.5</real><date>2001-01-02T00:00:00Z</date><data>AAEC</data><dict/><true/></array></dict></plist>)";
    ASSERT_TRUE(parsePropertyList(xml));
    for (const std::string* good : {&binary, &xml}) {
        for (size_t cut = 0; cut < good->size(); ++cut)
            (void)parsePropertyList(good->substr(0, cut));
        for (size_t i = 8; i < good->size(); ++i) {
            for (unsigned char flip : {0x01, 0x0f, 0x20, 0x80, 0xff}) {
                std::string bad = *good;
                bad[i] = static_cast<char>(static_cast<unsigned char>(bad[i]) ^ flip);
                (void)parsePropertyList(bad);
            }
        }
    }
    SUCCEED();
}

namespace {

// A binary list with 1-byte offsets and references, the narrowest a writer would use.
std::string narrowBplist(const std::vector<std::string>& objects, uint8_t top,
                         std::optional<std::string> offsetTable = std::nullopt) {
    std::string out = "bplist00";
    std::string table;
    for (const auto& o : objects) {
        table += static_cast<char>(out.size());
        out += o;
    }
    const uint64_t tableOffset = out.size();
    const std::string& offsets = offsetTable ? *offsetTable : table;
    out += offsets;
    auto bigEndian = [&out](uint64_t v) {
        for (int i = 7; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    out += std::string(6, '\0');
    out += '\x01'; // offset width
    out += '\x01'; // reference width
    bigEndian(offsets.size());
    bigEndian(top);
    bigEndian(tableOffset);
    return out;
}

} // namespace

// Small files crafted to make the reader do work out of all proportion to their size are refused
// before any object is copied, with a line in the log.
TEST(PropertyList, CraftedFilesAreRefusedInProportionToTheirSize) {
    // 22 arrays, each holding the next one twice, down to one integer: 131 bytes that would expand to
    // 2^23 - 1 values.
    std::vector<std::string> doubling{"\x10\x07"};
    for (int i = 1; i <= 22; ++i)
        doubling.push_back(std::string{'\xA2', static_cast<char>(i - 1), static_cast<char>(i - 1)});
    const std::string laughs = narrowBplist(doubling, 22);
    ASSERT_EQ(laughs.size(), 131u);

    // The largest cloud document: an offset table whose entries all name the one integer.
    const size_t cloudCap = size_t{32} << 20;
    const std::string sameOffset = narrowBplist({"\x10\x07"}, 0, std::string(cloudCap - 42, '\x08'));
    ASSERT_EQ(sameOffset.size(), cloudCap);

    struct Case {
        const char* what;
        const std::string& bytes;
    } cases[] = {{"shared arrays", laughs}, {"one offset named a million times", sameOffset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Log::Capture log;
        EXPECT_FALSE(isWellFormedBinaryPropertyList(c.bytes));
        EXPECT_EQ(parsePropertyList(c.bytes), std::nullopt);
        EXPECT_TRUE(log.contains("property list refused"));
    }

    // The same shape kept small is an ordinary document.
    doubling.resize(9);
    EXPECT_TRUE(parsePropertyList(narrowBplist(doubling, 8)));
}

// An offset table may name the same bytes again and again: each name reads as a copy of its own, though
// together they hold more references than the file has bytes. Written with the containers first (as
// writers do) and last.
TEST(PropertyList, ObjectsSharingTheirBytesReadAsCopies) {
    constexpr char kNames = 12;   // names of the one array
    constexpr char kNumbers = 14; // the array's elements, all the one integer
    const std::string number = "\x10\x07";
    auto array = [](const std::string& refs) { return static_cast<char>(0xA0 | refs.size()) + refs; };
    std::string names; // the array's names: objects 1 to kNames
    for (char i = 1; i <= kNames; ++i)
        names += i;
    // Object 0 is the top, kNames + 1 the integer; the array lies after the top.
    const std::string top = array(names);
    const std::string first = array(std::string(kNumbers, kNames + 1));
    std::string firstTable{8};
    firstTable += std::string(kNames, static_cast<char>(8 + top.size()));
    firstTable += static_cast<char>(8 + top.size() + first.size());
    // Object 0 is the integer, kNames + 1 the top.
    const std::string last = array(std::string(kNumbers, '\0'));
    std::string lastTable{8};
    lastTable += std::string(kNames, static_cast<char>(8 + number.size()));
    lastTable += static_cast<char>(8 + number.size() + last.size());

    const Value copy(Value::Array(kNumbers, Value(7)));
    const Value expected(Value::Array(kNames, copy));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"containers first", narrowBplist({top, first, number}, 0, firstTable)},
        {"containers last", narrowBplist({number, last, top}, kNames + 1, lastTable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(isWellFormedBinaryPropertyList(c.bytes));
        EXPECT_EQ(parsePropertyList(c.bytes), expected);
    }
}
