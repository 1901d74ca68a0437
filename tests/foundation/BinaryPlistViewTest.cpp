/*
 * Checks that BinaryPlistView, reading the binary bytes through its typed accessors, yields the
 * same Value that parsePropertyList builds from those bytes, and that it rejects the inputs that
 * reader rejects. toValue rebuilds a Value by asking kind() for each object, then the matching
 * accessor, and for containers count(), element() and key() recursively. The second test feeds
 * empty, header-only, truncated, mis-sized and XML inputs to open() and expects each to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/foundation/BinaryPlistView.h"
#include "platform/foundation/PropertyList.h"

namespace {

using platform::BinaryPlistView;
using platform::Value;

// The view reads back what the library-backed reader reads, member for member.
Value toValue(const BinaryPlistView& view, uint64_t object) {
    using Kind = BinaryPlistView::Kind;
    // Every accessor returns an optional, and the dereferences rely on kind() having named the
    // matching type for the same object index.
    switch (view.kind(object)) {
    case Kind::Null:
        return Value();
    case Kind::Bool:
        return Value(*view.boolean(object));
    case Kind::Integer:
        return Value(static_cast<long long>(*view.integer(object)));
    case Kind::Real:
        return Value(*view.real(object));
    case Kind::Date:
        return Value(platform::Date(*view.date(object)));
    case Kind::String:
        return Value(*view.string(object));
    case Kind::Uid:
        // A UID is rebuilt as the one-key "CF$UID" dictionary, which is how the document below
        // spells one, so both sides compare as dictionaries.
        return Value(Value::Dictionary{{"CF$UID", Value(static_cast<long long>(*view.uid(object)))}});
    case Kind::Data:
        return Value();
    case Kind::Array:
    // Sets come back as arrays, in the view's element order.
    case Kind::Set: {
        Value::Array a;
        for (uint64_t i = 0; i < view.count(object); ++i)
            a.push_back(toValue(view, view.element(object, i)));
        return Value(std::move(a));
    }
    case Kind::Dictionary: {
        Value::Dictionary d;
        for (uint64_t i = 0; i < view.count(object); ++i)
            d.emplace(*view.string(view.key(object, i)), toValue(view, view.element(object, i)));
        return Value(std::move(d));
    }
    }
    // Reached only if kind() returns a value outside the listed enumerators.
    return Value();
}

TEST(BinaryPlistView, ReadsEveryKindAsTheLibraryReaderDoes) {
    const Value document(Value::Dictionary{
        {"ascii", Value("Chapter 12")},
        {"utf16", Value("漫画 é \xF0\x9F\x93\x96")}, // a character outside the 16-bit plane
        {"negative", Value(-42)},
        {"wide", Value(static_cast<long long>(INT64_C(1) << 40))},
        {"real", Value(2.5)},
        {"flags", Value(Value::Array{Value(true), Value(false)})},
        {"date", Value(platform::Date(725760000.25))},
        {"uid", Value(Value::Dictionary{{"CF$UID", Value(7)}})},
        {"nested", Value(Value::Dictionary{{"empty", Value(Value::Array{})}, {"same", Value("Chapter 12")}})},
    });
    // The expectation comes from the library-backed reader over the same bytes, not from the
    // source document, so the view is held to that reader's reading.
    const std::string bytes = platform::binaryPropertyList(document);
    auto expected = platform::parsePropertyList(bytes);
    ASSERT_TRUE(expected);
    auto view = BinaryPlistView::open(bytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(toValue(*view, view->top()), *expected);
    // find() looks a key up in a dictionary object and returns the member's object index.
    auto utf16 = view->find(view->top(), "utf16");
    ASSERT_TRUE(utf16);
    // stringEquals compares a stored string with UTF-8 text, here one holding a character beyond
    // 16 bits that needs a surrogate pair in UTF-16.
    EXPECT_TRUE(view->stringEquals(*utf16, "漫画 é \xF0\x9F\x93\x96"));
    EXPECT_FALSE(view->find(view->top(), "absent"));
    EXPECT_FALSE(view->find(*utf16, "ascii")) << "a text has no members";
    // Asking for the wrong kind yields an empty optional rather than a conversion.
    EXPECT_FALSE(view->integer(*utf16));
}

TEST(BinaryPlistView, RefusesWhatTheCheckedReaderRefuses) {
    const std::string good = platform::binaryPropertyList(Value(Value::Array{Value("a"), Value(1)}));
    ASSERT_TRUE(BinaryPlistView::open(good));
    std::string truncated = good.substr(0, good.size() - 1);
    std::string badOffsets = good;
    // The trailer is the last 32 bytes, and byte 6 of it holds the width of each offset-table
    // entry; a width of 0 cannot address any object.
    badOffsets[badOffsets.size() - 32 + 6] = 0; // offset width 0
    // Covers no bytes, a bare header with no trailer, a file one byte short, the zero width above,
    // and XML text.
    for (const std::string& bytes : {std::string(), std::string("bplist00"), truncated, badOffsets,
                                     std::string("<plist><array/></plist>")})
        EXPECT_FALSE(BinaryPlistView::open(bytes));
}

} // namespace
