#include "platform/foundation/BinaryPlistWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

// Object markers: the high nibble is the type, the low one a size or a count (0xF: the count follows
// as an integer object).
constexpr uint8_t kFalse = 0x08;
constexpr uint8_t kTrue = 0x09;
constexpr uint8_t kInteger = 0x10;
constexpr uint8_t kReal8 = 0x23;
constexpr uint8_t kDate = 0x33;
constexpr uint8_t kData = 0x40;
constexpr uint8_t kAsciiString = 0x50;
constexpr uint8_t kUtf16String = 0x60;
constexpr uint8_t kUid = 0x80;
constexpr uint8_t kArray = 0xA0;
constexpr uint8_t kDictionary = 0xD0;
constexpr uint8_t kCountFollows = 0x0F;

// UIDs below this are looked up by index.
constexpr uint32_t kSmallUids = 1u << 20;

void appendBigEndian(std::string& out, uint64_t value, unsigned width) {
    // A byte at a time: the string's own fast path, where appending a few bytes takes a call.
    for (unsigned i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * (width - 1 - i))));
}

void appendByte(std::string& out, uint8_t byte) {
    out.push_back(static_cast<char>(byte));
}

// An integer object of 1, 2, 4 or 8 bytes (marker sizes 0 to 3).
void appendInteger(std::string& out, uint64_t bits, unsigned width) {
    appendByte(out, kInteger | static_cast<uint8_t>(std::countr_zero(width)));
    appendBigEndian(out, bits, width);
}

void appendHeader(std::string& out, uint8_t marker, uint64_t count) {
    if (count < kCountFollows) return appendByte(out, marker | static_cast<uint8_t>(count));
    appendByte(out, marker | kCountFollows);
    appendInteger(out, count, BinaryPlistWriter::integerWidth(count));
}

std::string_view untilNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII without a NUL, as nearly every text of an archive is: checked a word at a time.
bool isPlainAscii(std::string_view text) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const char* p = text.data();
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // A byte from 0x80 up, or a zero byte.
        if ((word & kHigh) != 0 || ((word - kOnes) & ~word & kHigh) != 0) return false;
    }
    for (; n > 0; ++p, --n)
        if (*p == '\0' || static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// The seconds a date is written with: whole seconds and microseconds kept within what the reading
// library holds (32-bit seconds), rounded to the microsecond.
double storedSeconds(Date date) {
    double seconds = date.timeIntervalSinceReferenceDate();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, kMin, kMax);
    double whole = std::trunc(seconds);
    auto usec = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
    if (usec >= 1000000 || usec <= -1000000) { // rounding carried into the next second
        whole += usec > 0 ? 1 : -1;
        usec = 0;
    }
    whole = std::clamp(whole, kMin, kMax);
    return whole + static_cast<double>(usec) / 1000000;
}

// A leaf's hash for the table of leaves: a word at a time, as leaves are short and many.
uint32_t leafHash(std::string_view leaf) {
    const char* p = leaf.data();
    size_t n = leaf.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (n > 0) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

std::optional<uint32_t> uidOf(const Value::Dictionary& dict) {
    if (dict.size() != 1) return std::nullopt;
    auto it = dict.find(kPropertyListUidKey);
    if (it == dict.end() || it->second.type() != Value::Type::Integer) return std::nullopt;
    int64_t n = *it->second.asInteger();
    if (n < 0 || n > int64_t{std::numeric_limits<uint32_t>::max()}) return std::nullopt;
    return static_cast<uint32_t>(n);
}

} // namespace

unsigned BinaryPlistWriter::integerWidth(uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFFFFFF) return 4;
    return 8;
}

unsigned BinaryPlistWriter::tableWidth(uint64_t n) {
    unsigned width = 1;
    while (width < 8 && (n >> (8 * width)) != 0)
        ++width;
    return width;
}

BinaryPlistWriter::Ref BinaryPlistWriter::internLeaf(uint64_t start) {
    std::string_view all(m_leaves);
    std::string_view leaf = all.substr(start);
    const uint32_t hash = leafHash(leaf);
    // The leaves met lately first: a small table that stays in the cache, where the large one costs a
    // trip to memory for each leaf.
    Slot& recent = m_buffers->recent[(hash >> 16) & (kRecentLeaves - 1)];
    if (recent.refPlusOne != 0 && recent.hash == hash) {
        const Object& other = m_objects[recent.refPlusOne - 1];
        if (other.count == leaf.size() && sameBytes(all.data() + other.start, leaf.data(), leaf.size())) {
            m_leaves.resize(start);
            return recent.refPlusOne - 1;
        }
    }
    size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_table[i];
        if (slot.refPlusOne == 0) {
            Ref ref = m_objects.size();
            m_objects.push_back({start, static_cast<uint32_t>(leaf.size()), Kind::Leaf});
            if (ref >= std::numeric_limits<uint32_t>::max()) return ref; // past what the table numbers
            slot = {hash, static_cast<uint32_t>(ref + 1)};
            recent = slot;
            if (++m_tableUsed * 2 > m_table.size()) growTable();
            return ref;
        }
        if (slot.hash != hash) continue;
        const Object& other = m_objects[slot.refPlusOne - 1];
        if (other.count == leaf.size() && sameBytes(all.data() + other.start, leaf.data(), leaf.size())) {
            m_leaves.resize(start);
            recent = slot;
            return slot.refPlusOne - 1;
        }
    }
}

void BinaryPlistWriter::growTable() {
    std::vector<Slot>& old = m_buffers->oldTable;
    old.swap(m_table);
    m_table.assign(old.size() * 2, Slot{});
    size_t mask = m_table.size() - 1;
    for (const Slot& slot : old) {
        if (slot.refPlusOne == 0) continue;
        size_t i = slot.hash & mask;
        while (m_table[i].refPlusOne != 0)
            i = (i + 1) & mask;
        m_table[i] = slot;
    }
}

void BinaryPlistWriter::Buffers::clear() {
    leaves.clear();
    objects.clear();
    refs.clear();
    // A thread writing the same large document again starts at the size it needed last time.
    table.assign(std::max<size_t>(1024, table.size()), Slot{});
    oldTable.clear();
    recent.assign(kRecentLeaves, Slot{});
    smallUids.clear();
    std::fill(std::begin(flags), std::end(flags), Ref{0});
    std::fill(std::begin(smallIntegers), std::end(smallIntegers), Ref{0});
}

size_t BinaryPlistWriter::Buffers::capacityBytes() const {
    return leaves.capacity() + objects.capacity() * sizeof(Object) + refs.capacity() * sizeof(Ref) +
           (table.capacity() + oldTable.capacity() + recent.capacity()) * sizeof(Slot) +
           smallUids.capacity() * sizeof(Ref);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
    Ref& known = m_buffers->flags[value ? 1 : 0];
    if (known != 0) return known - 1;
    uint64_t start = m_leaves.size();
    appendByte(m_leaves, value ? kTrue : kFalse);
    known = internLeaf(start) + 1;
    return known - 1;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(int64_t value) {
    // Negative numbers take the 8-byte two's complement form; the shorter forms are unsigned.
    const bool small = value >= 0 && value < 256;
    if (small && m_buffers->smallIntegers[value] != 0) return m_buffers->smallIntegers[value] - 1;
    uint64_t start = m_leaves.size();
    auto bits = static_cast<uint64_t>(value);
    appendInteger(m_leaves, bits, value < 0 ? 8 : integerWidth(bits));
    Ref ref = internLeaf(start);
    if (small) m_buffers->smallIntegers[value] = ref + 1;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value) {
    uint64_t start = m_leaves.size();
    appendByte(m_leaves, kReal8);
    appendBigEndian(m_leaves, std::bit_cast<uint64_t>(value), 8);
    return internLeaf(start);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDate(Date value) {
    uint64_t start = m_leaves.size();
    appendByte(m_leaves, kDate);
    appendBigEndian(m_leaves, std::bit_cast<uint64_t>(storedSeconds(value)), 8);
    return internLeaf(start);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(std::string_view text) {
    uint64_t start = m_leaves.size();
    const bool plain = isPlainAscii(text);
    if (!plain) text = untilNul(text);
    if (plain || isAscii(text)) {
        appendHeader(m_leaves, kAsciiString, text.size());
        m_leaves.append(text);
        return internLeaf(start);
    }
    m_utf16.clear();
    uint64_t units = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t code = nextCodePoint(text, pos);
        if (code >= 0x10000) {
            code -= 0x10000;
            appendBigEndian(m_utf16, 0xD800 + (code >> 10), 2);
            appendBigEndian(m_utf16, 0xDC00 + (code & 0x3FF), 2);
            units += 2;
        } else {
            appendBigEndian(m_utf16, code, 2);
            units += 1;
        }
    }
    appendHeader(m_leaves, kUtf16String, units);
    m_leaves += m_utf16;
    return internLeaf(start);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(std::span<const uint8_t> bytes) {
    uint64_t start = m_leaves.size();
    appendHeader(m_leaves, kData, bytes.size());
    m_leaves.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return internLeaf(start);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(uint32_t uid) {
    if (uid < kSmallUids && uid < m_smallUids.size() && m_smallUids[uid] != 0) return m_smallUids[uid] - 1;
    uint64_t start = m_leaves.size();
    unsigned width = integerWidth(uid);
    appendByte(m_leaves, kUid | static_cast<uint8_t>(width - 1));
    appendBigEndian(m_leaves, uid, width);
    if (uid >= kSmallUids) return internLeaf(start);
    // A small UID is only ever found through m_smallUids (no other kind of leaf has its bytes), so it
    // stays out of the table of leaves.
    Ref ref = m_objects.size();
    m_objects.push_back({start, static_cast<uint32_t>(m_leaves.size() - start), Kind::Leaf});
    if (uid >= m_smallUids.size()) m_smallUids.resize(std::max<size_t>(uid + 1, m_smallUids.size() * 2));
    m_smallUids[uid] = ref + 1;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(std::span<const Ref> items) {
    Ref ref = m_objects.size();
    m_objects.push_back({m_refs.size(), static_cast<uint32_t>(items.size()), Kind::Array});
    m_refs.insert(m_refs.end(), items.begin(), items.end());
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDictionary(std::span<const Entry> entries) {
    Ref ref = m_objects.size();
    m_objects.push_back({m_refs.size(), static_cast<uint32_t>(entries.size()), Kind::Dictionary});
    for (const Entry& e : entries)
        m_refs.push_back(e.first);
    for (const Entry& e : entries)
        m_refs.push_back(e.second);
    return ref;
}

std::string BinaryPlistWriter::finish(Ref top) const {
    // Objects are written newest first, so the top (added last) is object 0 and containers come
    // before what they hold.
    const uint64_t count = m_objects.size();
    auto number = [count](Ref ref) { return count - 1 - ref; };
    auto headerSize = [](uint64_t n) { return n < kCountFollows ? 1 : 2 + integerWidth(n); };
    // Strict readers check that references can count every object and that offsets reach the offset
    // table itself, not just the last object.
    const unsigned refWidth = tableWidth(count);
    uint64_t tableOffset = 8;
    for (const Object& o : m_objects) {
        if (o.kind == Kind::Leaf)
            tableOffset += o.count;
        else
            tableOffset += headerSize(o.count) + (o.kind == Kind::Array ? 1 : 2) * o.count * refWidth;
    }
    const unsigned offsetWidth = tableWidth(tableOffset);

    // Sized once and filled in place: objects from the front, their offsets into the table.
    std::string out(tableOffset + count * offsetWidth + 32, '\0');
    char* object = out.data();
    char* offset = out.data() + tableOffset;
    auto put = [](char*& at, uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0; value >>= 8)
            at[i] = static_cast<char>(value);
        at += width;
    };
    std::memcpy(object, "bplist00", 8);
    object += 8;
    // The objects, with a loop of their own for each common width of a reference.
    auto writeObjects = [&](auto width) {
        std::string header;
        for (auto o = m_objects.rbegin(); o != m_objects.rend(); ++o) {
            put(offset, static_cast<uint64_t>(object - out.data()), offsetWidth);
            if (o->kind == Kind::Leaf) {
                std::memcpy(object, m_leaves.data() + o->start, o->count);
                object += o->count;
                continue;
            }
            header.clear();
            appendHeader(header, o->kind == Kind::Array ? kArray : kDictionary, o->count);
            std::memcpy(object, header.data(), header.size());
            object += header.size();
            const Ref* refs = m_refs.data() + o->start;
            const Ref* end = refs + (o->kind == Kind::Array ? o->count : 2 * o->count);
            for (; refs != end; ++refs)
                put(object, number(*refs), width);
        }
    };
    switch (refWidth) {
    case 1:
        writeObjects(std::integral_constant<unsigned, 1>{});
        break;
    case 2:
        writeObjects(std::integral_constant<unsigned, 2>{});
        break;
    case 3:
        writeObjects(std::integral_constant<unsigned, 3>{});
        break;
    default:
        writeObjects(refWidth);
    }
    // The trailer: five unused bytes and the sort version, both zero, then the widths and positions.
    char* trailer = offset + 6;
    put(trailer, offsetWidth, 1);
    put(trailer, refWidth, 1);
    put(trailer, count, 8);
    put(trailer, number(top), 8);
    put(trailer, tableOffset, 8);
    return out;
}

std::optional<BinaryPlistWriter::Ref> BinaryPlistWriter::addValue(const Value& value, int depth) {
    if (depth > kMaxPropertyListDepth) return std::nullopt;
    switch (value.type()) {
    case Value::Type::Null: // containers leave nulls out before they get here
        return std::nullopt;
    case Value::Type::Bool:
        return addBool(*value.asBool());
    case Value::Type::Integer:
        return addInteger(*value.asInteger());
    case Value::Type::Real:
        return addReal(*value.asReal());
    case Value::Type::String:
        return addString(*value.asString());
    case Value::Type::Data:
        return addData(*value.asData());
    case Value::Type::Date:
        return addDate(*value.asDate());
    case Value::Type::Array: {
        const auto& array = *value.asArray();
        // Even a null member is one level deeper.
        if (!array.empty() && depth + 1 > kMaxPropertyListDepth) return std::nullopt;
        size_t base = m_items.size();
        for (const Value& item : array) {
            if (item.isNull()) continue;
            auto ref = addValue(item, depth + 1);
            if (!ref) return std::nullopt;
            m_items.push_back(*ref);
        }
        Ref ref = addArray(std::span(m_items).subspan(base));
        m_items.resize(base);
        return ref;
    }
    case Value::Type::Dictionary: {
        const auto& dict = *value.asDictionary();
        if (auto uid = uidOf(dict)) return addUid(*uid);
        if (!dict.empty() && depth + 1 > kMaxPropertyListDepth) return std::nullopt;
        size_t base = m_entries.size();
        for (const auto& [key, item] : dict) {
            if (item.isNull()) continue;
            auto ref = addValue(item, depth + 1);
            if (!ref) return std::nullopt;
            Entry entry{addString(key), *ref};
            // A key cut at a NUL can meet an earlier one; the later value wins, as it would setting one
            // after the other into a dictionary.
            auto same = m_entries.end();
            if (key.find('\0') != std::string::npos)
                same = std::find_if(m_entries.begin() + base, m_entries.end(),
                                    [&](const Entry& e) { return e.first == entry.first; });
            if (same != m_entries.end())
                same->second = entry.second;
            else
                m_entries.push_back(entry);
        }
        Ref ref = addDictionary(std::span(m_entries).subspan(base));
        m_entries.resize(base);
        return ref;
    }
    }
    return std::nullopt;
}

std::string BinaryPlistWriter::write(const Value& root) {
    BinaryPlistWriter writer;
    auto top = writer.addValue(root, 0);
    if (!top) return {};
    return writer.finish(*top);
}

} // namespace platform
