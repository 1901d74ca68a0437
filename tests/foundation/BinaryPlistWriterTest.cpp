/*
 * Checks BinaryPlistWriter's output against the binary plist layout: layoutOf reads the 32-byte
 * trailer by hand and expectWellFormed checks the header, trailer, widths and offset table.
 * Documents are then read back through parsePropertyList and, for node types, through libplist.
 * Cases sit on both sides of each reference, offset and integer width boundary, cover each value
 * kind and malformed UTF-8, check that equal leaves are shared, and drive the bottom-up builder
 * whose finish takes the top reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <vector>

#include "platform/foundation/BinaryPlistWriter.h"
#include "platform/foundation/PropertyList.h"

using namespace platform;

namespace {

// Reads width bytes starting at `at` as one big-endian unsigned number; bytes 01 02 with width 2
// give 0x0102 = 258. bytes.at throws if the range runs past the end.
uint64_t bigEndian(const std::string& bytes, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// The trailer and offset table, read by hand rather than by the reader under test.
struct Layout {
    unsigned offsetWidth = 0;
    unsigned refWidth = 0;
    uint64_t count = 0;
    uint64_t top = 0;
    uint64_t tableOffset = 0;
};

// Trailer bytes 6 and 7 are the offset and reference widths, and bytes 8, 16 and 24 start the
// 8-byte object count, top index and offset-table position. The input must be at least 32 bytes,
// or size() - 32 wraps and at() throws.
Layout layoutOf(const std::string& bytes) {
    size_t t = bytes.size() - 32;
    return {static_cast<unsigned char>(bytes.at(t + 6)), static_cast<unsigned char>(bytes.at(t + 7)),
            bigEndian(bytes, t + 8, 8), bigEndian(bytes, t + 16, 8), bigEndian(bytes, t + 24, 8)};
}

// What every writer of the format owes its readers, beyond being readable by one of them.
void expectWellFormed(const std::string& bytes) {
    // A file must hold more than the 8-byte header and 32-byte trailer, that is, at least one
    // object byte.
    ASSERT_GT(bytes.size(), 8u + 32u);
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    EXPECT_EQ(bytes.substr(bytes.size() - 32, 6), std::string(6, '\0')) << "unused bytes and sort version";
    Layout l = layoutOf(bytes);
    EXPECT_EQ(l.top, 0u) << "the top object comes first";
    ASSERT_LT(l.top, l.count);
    // Header, objects, offset table and trailer follow each other with no slack: the table is
    // exactly count entries of offsetWidth bytes.
    EXPECT_EQ(bytes.size(), l.tableOffset + l.count * l.offsetWidth + 32)
        << "the table fills the gap exactly";
    // The narrowest widths that still hold the object count and the table's own position.
    EXPECT_EQ(l.refWidth, BinaryPlistWriter::tableWidth(l.count));
    EXPECT_EQ(l.offsetWidth, BinaryPlistWriter::tableWidth(l.tableOffset));
    uint64_t previous = 0;
    // Offsets must lie between the header and the table and rise strictly, so object i is stored
    // after object i - 1.
    for (uint64_t i = 0; i < l.count; ++i) {
        uint64_t offset = bigEndian(bytes, l.tableOffset + i * l.offsetWidth, l.offsetWidth);
        ASSERT_GE(offset, 8u) << "object " << i;
        ASSERT_LT(offset, l.tableOffset) << "object " << i;
        if (i > 0) {
            ASSERT_GT(offset, previous) << "objects overlap at " << i;
        }
        previous = offset;
    }
}

// libplist nodes are released with plist_free, so the unique_ptr holds void* with this deleter.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// plist_from_bin's return code is not checked; the caller asserts on the returned pointer instead.
PlistPtr libplistRead(const std::string& bytes) {
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

// Gives n + 1 objects, the array plus n distinct integers; 254 integers make the 255-object case.
Value distinctIntegers(int n) {
    Value::Array items;
    for (int i = 0; i < n; ++i)
        items.emplace_back(i);
    return Value(std::move(items));
}

// Two objects: an array holding one data object of n bytes, each 0x5A.
Value dataOf(size_t n) {
    return Value(Value::Array{Value::Data(n, 0x5A)});
}

} // namespace

// tableWidth is the fewest bytes that hold n, any of 1 to 8; integerWidth rounds that up to 1, 2,
// 4 or 8. So 0x10000 needs 3 table bytes but a 4-byte integer, and 2^32 needs 5 and 8.
TEST(BinaryPlistWriter, WidthsAtTheirBoundaries) {
    struct Case {
        uint64_t n;
        unsigned table, integer;
    } cases[] = {
        {0, 1, 1},
        {0xFF, 1, 1},
        {0x100, 2, 2},
        {0xFFFF, 2, 2},
        {0x10000, 3, 4},
        {0xFFFFFF, 3, 4},
        {0x1000000, 4, 4},
        {0xFFFFFFFF, 4, 4},
        {0x100000000, 5, 8},
        {uint64_t{1} << 56, 8, 8},
        {std::numeric_limits<uint64_t>::max(), 8, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinaryPlistWriter::tableWidth(c.n), c.table) << c.n;
        EXPECT_EQ(BinaryPlistWriter::integerWidth(c.n), c.integer) << c.n;
    }
}

TEST(BinaryPlistWriter, DocumentsOnBothSidesOfEveryWidthAreWellFormedAndReadBack) {
    // Objects: the array and its distinct members. Table position: 8 header bytes, the array
    // (marker and one 1-byte reference), the data (marker, length as a 1- or 2-byte integer, bytes).
    struct Case {
        const char* what;
        Value doc;
        unsigned refWidth, offsetWidth;
    } cases[] = {
        {"255 objects", distinctIntegers(254), 1, 2},
        {"256 objects", distinctIntegers(255), 2, 2},
        {"65,535 objects", distinctIntegers(65534), 2, 3},
        {"65,536 objects", distinctIntegers(65535), 3, 3},
        {"table at 255", dataOf(242), 1, 1},
        {"table at 256", dataOf(243), 1, 2},
        {"table at 65,535", dataOf(65521), 1, 2},
        {"table at 65,536", dataOf(65522), 1, 3},
    };
    // With the layout in the comment above, dataOf(242) puts the table at 8 + 2 + 1 + 2 + 242 =
    // 255, and dataOf(65521), whose length takes a 2-byte integer, at 8 + 2 + 1 + 3 + 65521 =
    // 65535.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = BinaryPlistWriter::write(c.doc);
        expectWellFormed(bytes);
        Layout l = layoutOf(bytes);
        EXPECT_EQ(l.refWidth, c.refWidth);
        EXPECT_EQ(l.offsetWidth, c.offsetWidth);
        EXPECT_EQ(parsePropertyList(bytes), c.doc);
    }
    // Pins the arithmetic for the last byte before each offset-width step.
    EXPECT_EQ(layoutOf(BinaryPlistWriter::write(dataOf(242))).tableOffset, 255u);
    EXPECT_EQ(layoutOf(BinaryPlistWriter::write(dataOf(65522))).tableOffset, 65536u);
}

// Each kind, at its own size edges, is written as the root and inside a dictionary, checked for
// well-formedness and read back, then handed to libplist as the root alone. A marker's low four
// bits hold counts up to 14, and 15 means the count follows as an integer, hence the 14- and
// 15-element cases.
TEST(BinaryPlistWriter, EveryKindReadsBackThroughLibplistAndOurReader) {
    const std::string longAscii(300, 'x');
    std::string longUtf16;
    for (int i = 0; i < 20; ++i)
        longUtf16 += "漫";
    Value::Array fifteen;
    Value::Dictionary fifteenKeys;
    for (int i = 0; i < 15; ++i) {
        fifteen.emplace_back("item " + std::to_string(i));
        fifteenKeys["key " + std::to_string(i)] = i;
    }
    struct Case {
        const char* what;
        Value value;
        // libplist reports every integer as PLIST_UINT here, negative ones included.
        plist_type type; // as libplist itself sees it
    } cases[] = {
        {"true", true, PLIST_BOOLEAN},
        {"false", false, PLIST_BOOLEAN},
        {"zero", 0, PLIST_UINT},
        {"1-byte edge", 255, PLIST_UINT},
        {"2 bytes", 256, PLIST_UINT},
        {"2-byte edge", 65535, PLIST_UINT},
        {"4 bytes", 65536, PLIST_UINT},
        {"4-byte edge", 4294967295LL, PLIST_UINT},
        {"8 bytes", 4294967296LL, PLIST_UINT},
        {"int64 max", static_cast<long long>(std::numeric_limits<int64_t>::max()), PLIST_UINT},
        {"minus one", -1, PLIST_UINT},
        {"int64 min", static_cast<long long>(std::numeric_limits<int64_t>::min()), PLIST_UINT},
        {"real", 0.1, PLIST_REAL},
        {"huge real", -1.5e300, PLIST_REAL},
        {"infinity", std::numeric_limits<double>::infinity(), PLIST_REAL},
        {"date", Date(818899200.5), PLIST_DATE},
        {"empty string", "", PLIST_STRING},
        {"14 characters", "fourteen chars", PLIST_STRING},
        {"15 characters, count follows", "fifteen chars!!", PLIST_STRING},
        {"300 characters", longAscii, PLIST_STRING},
        {"CJK", "海贼王", PLIST_STRING},
        {"mixed", "Pokémon", PLIST_STRING},
        {"outside the BMP", "read \xF0\x9F\x98\x80 \xF0\xA0\x80\x8B", PLIST_STRING},
        {"20 UTF-16 units, count follows", longUtf16, PLIST_STRING},
        {"empty data", Value::Data{}, PLIST_DATA},
        {"data with NUL", Value::Data{0, 0, 1}, PLIST_DATA},
        {"70,000 bytes of data", Value::Data(70000, 7), PLIST_DATA},
        {"empty array", Value::Array{}, PLIST_ARRAY},
        {"15 items, count follows", fifteen, PLIST_ARRAY},
        {"empty dictionary", Value::Dictionary{}, PLIST_DICT},
        {"15 keys, count follows", fifteenKeys, PLIST_DICT},
        {"UID 0", Value::Dictionary{{"CF$UID", 0}}, PLIST_UID},
        {"UID 256", Value::Dictionary{{"CF$UID", 256}}, PLIST_UID},
        {"UID 2^32 - 1", Value::Dictionary{{"CF$UID", 4294967295LL}}, PLIST_UID},
        {"no UID past 32 bits", Value::Dictionary{{"CF$UID", 4294967296LL}}, PLIST_DICT},
        {"no UID with a second key", Value::Dictionary{{"CF$UID", 1}, {"x", 1}}, PLIST_DICT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Once as the root and once inside a container, where it is reached through a reference.
        for (const Value& doc : {c.value, Value(Value::Dictionary{{"v", c.value}})}) {
            std::string bytes = BinaryPlistWriter::write(doc);
            expectWellFormed(bytes);
            EXPECT_EQ(parsePropertyList(bytes), doc);
        }
        // Only the bare root form is checked against libplist's node type.
        PlistPtr node = libplistRead(BinaryPlistWriter::write(c.value));
        ASSERT_TRUE(node);
        EXPECT_EQ(plist_get_node_type(node.get()), c.type);
    }
}

// Each malformed UTF-8 input is expected to come back with U+FFFD in place of the bad bytes. A
// valid prefix cut short becomes one replacement, while overlong, surrogate and out-of-range
// sequences become one per byte: "\xC0\xAF" gives two.
TEST(BinaryPlistWriter, TextThatIsNotUtf8GetsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"stray continuation byte", "a\x80z", "a" + r + "z"},
        {"byte that never starts UTF-8", "a\xFFz", "a" + r + "z"},
        {"cut short at the end", "\xE6\xBC", r},
        {"cut short by ASCII", "\xE6\xBCz", r + "z"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
        {"surrogate half", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"last code point stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto back = parsePropertyList(BinaryPlistWriter::write(Value(Value::Array{c.in})));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, Value(Value::Array{c.out}));
    }
}

// 1000 equal dictionaries each remain their own object, but their six leaves are stored once, so
// the count is 1007 and the file stays under 20,000 bytes.
TEST(BinaryPlistWriter, EqualLeavesAreStoredOnceAndDifferentKindsNever) {
    Value::Array records;
    for (int i = 0; i < 1000; ++i)
        records.emplace_back(
            Value::Dictionary{{"name", "same"}, {"n", 1}, {"ref", Value::Dictionary{{"CF$UID", 7}}}});
    std::string shared = BinaryPlistWriter::write(Value(records));
    // The array, 1000 dictionaries, and once each: "name", "same", "n", 1, "ref" and UID 7.
    EXPECT_EQ(layoutOf(shared).count, 1 + 1000 + 6u);
    EXPECT_LT(shared.size(), 20000u);

    // Equal bytes after the marker, but not equal values.
    Value lookalikes(Value::Array{1, true, 1.0, "1", Date(1.0), Value::Data{1},
                                  Value::Dictionary{{"CF$UID", 1}}, "\x01", 0, false, 0.0, ""});
    std::string bytes = BinaryPlistWriter::write(lookalikes);
    // Twelve members and the array: none of the twelve is merged with another, though they pair up
    // by their bytes after the marker.
    EXPECT_EQ(layoutOf(bytes).count, 1 + 12u);
    EXPECT_EQ(parsePropertyList(bytes), lookalikes);
}

// Children are added before their parents and each add returns a Ref that can be reused, as name
// is reused as key and element and leaf twice. expectWellFormed still requires the top, added
// last, to be object 0 after finish(top).
TEST(BinaryPlistWriter, BuiltBottomUpTheLastObjectIsTheTop) {
    BinaryPlistWriter writer;
    BinaryPlistWriter::Ref name = writer.addString("name");
    BinaryPlistWriter::Ref leaf =
        writer.addDictionary(std::vector<BinaryPlistWriter::Entry>{{name, writer.addUid(3)}});
    BinaryPlistWriter::Ref list = writer.addArray(std::vector<BinaryPlistWriter::Ref>{leaf, leaf, name});
    BinaryPlistWriter::Ref top = writer.addDictionary(std::vector<BinaryPlistWriter::Entry>{{name, list}});
    std::string bytes = writer.finish(top);
    expectWellFormed(bytes);
    Value uid(Value::Dictionary{{"CF$UID", 3}});
    Value inner(Value::Dictionary{{"name", uid}});
    EXPECT_EQ(parsePropertyList(bytes),
              Value(Value::Dictionary{{"name", Value::Array{inner, inner, "name"}}}));
}
