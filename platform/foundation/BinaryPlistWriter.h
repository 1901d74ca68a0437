#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/ReusedBuffers.h"
#include "platform/foundation/Value.h"

namespace platform {

// Builds a binary property list ("bplist00"): the header, every object once, the offset table and the
// 32-byte trailer, all big-endian, with the top object first.
//
// libplist's writer keeps every object in a hash table of fixed size, so a library archive of a few
// hundred thousand objects spent seconds walking its bucket chains; this one is linear in the
// document. Reading stays with libplist (parsePropertyList).
//
// Objects are added children first: each add returns the object's reference, which containers take.
// Equal strings (keys included), numbers, dates, data and UIDs are stored once and share a reference;
// arrays and dictionaries are never shared. Offsets and references take the fewest bytes that hold the
// offset table's position and the object count, which is what strict readers check.
//
// Texts stop at a NUL, and a byte sequence that is not UTF-8 is written as U+FFFD. Dates are kept
// within the 32-bit seconds the reading library holds (1933-2069), to the microsecond.
class BinaryPlistWriter final {
public:
    using Ref = uint64_t;

    // A whole document, with binaryPropertyList()'s conversions: nulls are left out of containers and a
    // dictionary that is only a "CF$UID" integer is a UID. Empty for a null root or a value nested
    // deeper than kMaxPropertyListDepth.
    static std::string write(const Value& root);

    Ref addBool(bool value);
    Ref addInteger(int64_t value);
    Ref addReal(double value);
    Ref addDate(Date value);
    Ref addString(std::string_view text);
    Ref addData(std::span<const uint8_t> bytes);
    Ref addUid(uint32_t uid);
    Ref addArray(std::span<const Ref> items);
    using Entry = std::pair<Ref, Ref>; // key (a reference from addString), value
    // The caller keeps keys unique and nesting within kMaxPropertyListDepth.
    Ref addDictionary(std::span<const Entry> entries);

    // The document's bytes, top being the root.
    std::string finish(Ref top) const;

    // The narrowest of 1, 2, 4 or 8 bytes that holds n: the sizes an integer object can take.
    static unsigned integerWidth(uint64_t n);
    // The fewest bytes (1 to 8) that hold n: offset and reference widths.
    static unsigned tableWidth(uint64_t n);

private:
    enum class Kind : uint8_t { Leaf, Array, Dictionary };
    // A leaf's encoded bytes are m_leaves[start, start + count); an array's references m_refs[start,
    // start + count); a dictionary's count keys, then its count values, from m_refs[start].
    struct Object {
        uint64_t start;
        uint32_t count; // a leaf's bytes or a container's members: within a list's largest size
        Kind kind;
    };
    // One slot of the open-addressing table of leaves: part of the hash, and the leaf's reference + 1
    // (0: free). Kept small, as the table is the writer's largest piece of memory.
    struct Slot {
        uint32_t hash = 0;
        uint32_t refPlusOne = 0;
    };

    static constexpr size_t kRecentLeaves = 4096;

    // The document being built. Lent by the process (ReusedBuffers), so writing large documents again
    // and again grows them once.
    struct Buffers {
        std::string leaves;
        std::vector<Object> objects;
        std::vector<Ref> refs;
        std::vector<Slot> table;
        std::vector<Slot> oldTable; // growTable()'s scratch
        std::vector<Slot> recent;   // the leaf last met for each part of the hash (internLeaf)
        // UIDs count up from 0 in a keyed archive, so the small ones are found by index; this holds ref + 1.
        std::vector<Ref> smallUids;
        // The flags and the integers 0-255 (a keyed archive's counts, pages and flags) by value; ref + 1.
        Ref flags[2] = {};
        Ref smallIntegers[256] = {};
        void clear();
        size_t capacityBytes() const;
    };

    // The leaf just encoded at m_leaves[start, end): the earlier equal object, or a new one.
    Ref internLeaf(uint64_t start);
    void growTable();
    std::optional<Ref> addValue(const Value& value, int depth);

    ReusedBuffers<Buffers> m_buffers;
    std::string& m_leaves = m_buffers->leaves;
    std::vector<Object>& m_objects = m_buffers->objects;
    std::vector<Ref>& m_refs = m_buffers->refs;
    std::vector<Slot>& m_table = m_buffers->table;
    std::vector<Ref>& m_smallUids = m_buffers->smallUids;
    std::string m_utf16; // scratch: one text's UTF-16 units
    size_t m_tableUsed = 0;
    // write(): the members of the containers being walked.
    std::vector<Ref> m_items;
    std::vector<Entry> m_entries;
};

} // namespace platform
