#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPlistWriter.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <plist/plist.h>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string_view skipLeadingSpace(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n'))
        s.remove_prefix(1);
    return s;
}

bool looksLikeXml(std::string_view s) {
    s = skipLeadingSpace(s);
    return s.starts_with("<?xml") || s.starts_with("<!DOCTYPE plist") || s.starts_with("<plist");
}

// The property-list library trusts its input more than outside files deserve: it asserts on a key
// holding NUL, recurses once per nesting level, and copies a shared object once per reference. These
// checks walk the document's structure first, so only well-formed, bounded documents reach it.

// A real document expands to about one value per reference it holds (a value shared by several
// containers is counted once per container): a few times its size in bytes at most. A document that
// would expand beyond that is a crafted one, refused before any reader copies its shared objects.
constexpr uint64_t kExpandedObjectsPerByte = 4;
constexpr uint64_t kExpandedObjectsFloor = uint64_t{1} << 16;

uint64_t expansionCap(size_t size) {
    return std::min(kMaxPropertyListExpandedObjects,
                    std::max(kExpandedObjectsFloor, kExpandedObjectsPerByte * static_cast<uint64_t>(size)));
}

class BinaryChecker final {
public:
    explicit BinaryChecker(std::string_view bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()) {}

    bool check() {
        constexpr size_t kHeader = 8, kTrailer = 32;
        if (m_size < kHeader + kTrailer + 1) return false;
        const unsigned char* t = m_data + m_size - kTrailer;
        m_offsetSize = t[6];
        m_refSize = t[7];
        m_count = readBigEndian(t + 8, 8);
        uint64_t top = readBigEndian(t + 16, 8);
        m_tableOffset = readBigEndian(t + 24, 8);
        // Writers use the narrowest width that fits, so 3-byte offsets appear once a file passes 64 KiB.
        auto validWidth = [](size_t w) { return w >= 1 && w <= 8; };
        if (!validWidth(m_offsetSize) || !validWidth(m_refSize)) return false;
        if (m_count == 0 || top >= m_count || m_tableOffset < kHeader) return false;
        size_t tableEnd = m_size - kTrailer;
        if (m_tableOffset > tableEnd || m_count > (tableEnd - m_tableOffset) / m_offsetSize) return false;
        // Refused before anything is allocated per object: every object needs at least a byte of its own.
        if (m_count > kMaxPropertyListObjects || m_count > m_tableOffset - kHeader) {
            log("property list refused: %llu objects in %zu bytes", static_cast<unsigned long long>(m_count),
                m_size);
            return false;
        }
        m_expansionCap = expansionCap(m_size);

        m_objects.assign(m_count, Object{});
        m_keyable.assign(m_count, 0);
        m_walk.assign(m_count, Walk{});
        // Each reference takes m_refSize bytes of the objects' area, which bounds them (unless objects
        // overlap); lists hold a few per object.
        m_refLimit = (m_tableOffset - kHeader) / m_refSize;
        growRefs(std::min<uint64_t>(m_refLimit, 4 * m_count + 16));
        for (uint64_t i = 0; i < m_count; ++i)
            if (!readObject(i)) return false;
        return measure(static_cast<uint32_t>(top));
    }

private:
    // Kept small, and apart from what only the walk needs: a file may name a million objects, and the
    // checks below look them up in the order of the references, not of the objects.
    // Object indexes fit 32 bits (kMaxPropertyListObjects), and so do reference positions, as every
    // reference takes a byte of a file of at most kMaxPropertyListBytes.
    struct Object {
        uint32_t firstKey = 0; // into m_refs: the keys, then the children
        uint32_t keyCount = 0;
        uint32_t childCount = 0;
    };
    struct Walk {
        uint32_t expanded = 0; // never above m_expansionCap
        uint16_t height = 0;
        enum State : uint8_t { New, Open, Done } state = New;
    };

    // The length in a marker's low nibble, or in the integer object that follows when it is 0xF.
    bool readLength(size_t& pos, size_t end, uint8_t nibble, uint64_t& length) {
        if (nibble != 0x0F) {
            length = nibble;
            return true;
        }
        if (pos >= end || (m_data[pos] & 0xF0) != 0x10) return false;
        size_t width = size_t{1} << (m_data[pos] & 0x0F);
        if (width > 8 || width > end - pos - 1) return false;
        length = readBigEndian(m_data + pos + 1, width);
        pos += 1 + width;
        return true;
    }

    bool readRefs(size_t& pos, size_t end, uint64_t n, uint32_t& count) {
        if (n > (end - pos) / m_refSize || n > UINT32_MAX) return false;
        count = static_cast<uint32_t>(n);
        if (const uint64_t needed = m_refCount + n; needed > m_refCapacity) {
            // Objects that share their bytes hold more references than the bytes can: doubled then.
            const uint64_t bounded = std::min(m_refLimit, 2 * needed);
            growRefs(bounded >= needed ? bounded : std::max(needed, 2 * m_refCapacity));
        }
        // A loop per common width, so the width is no question asked per reference.
        const unsigned char* p = m_data + pos;
        uint32_t* out = m_refs.get() + m_refCount;
        auto read = [&](auto width) {
            for (uint64_t i = 0; i < n; ++i, p += width) {
                const uint64_t ref = readBigEndian(p, width);
                if (ref >= m_count) return false;
                out[i] = static_cast<uint32_t>(ref);
            }
            return true;
        };
        bool ok = false;
        switch (m_refSize) {
        case 1:
            ok = read(std::integral_constant<size_t, 1>{});
            break;
        case 2:
            ok = read(std::integral_constant<size_t, 2>{});
            break;
        case 3:
            ok = read(std::integral_constant<size_t, 3>{});
            break;
        default:
            ok = read(m_refSize);
        }
        pos += n * m_refSize;
        m_refCount += n;
        return ok;
    }

    void growRefs(uint64_t capacity) {
        auto grown = std::make_unique_for_overwrite<uint32_t[]>(capacity);
        if (m_refCount > 0) std::memcpy(grown.get(), m_refs.get(), m_refCount * sizeof(uint32_t));
        m_refs = std::move(grown);
        m_refCapacity = capacity;
    }

    bool readObject(uint64_t index) {
        uint64_t offset = readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        size_t end = m_tableOffset; // objects lie between the header and the offset table
        if (offset < 8 || offset >= end) return false;
        size_t pos = offset;
        uint8_t marker = m_data[pos++];
        uint8_t low = marker & 0x0F;
        Object& o = m_objects[index];
        uint64_t length = 0;
        auto fits = [&](uint64_t n) { return n <= end - pos; };
        switch (marker >> 4) {
        case 0x0:
            return marker == 0x00 || marker == 0x08 || marker == 0x09 || marker == 0x0F;
        case 0x1:
            return low <= 4 && fits(uint64_t{1} << low);
        case 0x2:
            return (low == 2 || low == 3) && fits(uint64_t{1} << low);
        case 0x3:
            return marker == 0x33 && fits(8);
        case 0x4:
            return readLength(pos, end, low, length) && fits(length);
        case 0x5:
            if (!readLength(pos, end, low, length) || !fits(length)) return false;
            m_keyable[index] = std::memchr(m_data + pos, 0, length) == nullptr;
            return true;
        case 0x6: {
            if (!readLength(pos, end, low, length) || length > (end - pos) / 2) return false;
            bool hasNul = false;
            for (uint64_t i = 0; i < length; ++i)
                if (m_data[pos + 2 * i] == 0 && m_data[pos + 2 * i + 1] == 0) hasNul = true;
            m_keyable[index] = !hasNul;
            return true;
        }
        case 0x8:
            return fits(uint64_t{low} + 1);
        case 0xA:
        case 0xC:
            o.firstKey = static_cast<uint32_t>(m_refCount);
            return readLength(pos, end, low, length) && readRefs(pos, end, length, o.childCount);
        case 0xD:
            o.firstKey = static_cast<uint32_t>(m_refCount);
            return readLength(pos, end, low, length) && readRefs(pos, end, length, o.keyCount) &&
                   readRefs(pos, end, length, o.childCount);
        default:
            return false;
        }
    }

    // Depth, cycles and expanded size, without recursion.
    bool measure(uint32_t top) {
        for (const Object& o : m_objects)
            for (uint32_t i = 0; i < o.keyCount; ++i)
                if (!m_keyable[m_refs[o.firstKey + i]]) return false;
        return measureInOrder() || walk(top);
    }

    // Writers put every container before what it holds (or after it, in a list read the other way), so
    // one pass from the last object to the first sees each object's children done before the object:
    // no cycle is possible, and every object is measured, not only those the top reaches. True only when
    // the list is laid out so and within the limits; otherwise the walk from the top decides.
    bool measureInOrder() {
        for (uint64_t index = m_count; index-- > 0;) {
            const Object& o = m_objects[index];
            const uint32_t* children = m_refs.get() + o.firstKey + o.keyCount;
            uint64_t expanded = 1 + o.keyCount;
            int height = 0;
            for (uint32_t i = 0; i < o.childCount; ++i) {
                if (children[i] <= index) return false;
                const Walk& c = m_walk[children[i]];
                expanded += c.expanded;
                height = std::max(height, c.height + 1);
            }
            if (expanded > m_expansionCap || height > kMaxPropertyListDepth) return false;
            m_walk[index].expanded = static_cast<uint32_t>(expanded);
            m_walk[index].height = static_cast<uint16_t>(height);
        }
        return true;
    }

    // Depth, cycles and expanded size of what the top reaches, depth first.
    bool walk(uint32_t top) {
        m_walk.assign(m_count, Walk{});
        std::vector<std::pair<uint32_t, uint32_t>> stack{{top, 0}};
        m_walk[top].state = Walk::Open;
        while (!stack.empty()) {
            auto& [index, next] = stack.back();
            const Object& o = m_objects[index];
            const uint32_t* children = m_refs.get() + o.firstKey + o.keyCount;
            if (next < o.childCount) {
                uint32_t child = children[next++];
                Walk& c = m_walk[child];
                if (c.state == Walk::Open) return false; // a container inside itself
                if (c.state == Walk::New) {
                    if (stack.size() > static_cast<size_t>(kMaxPropertyListDepth)) return false;
                    c.state = Walk::Open;
                    stack.emplace_back(child, 0);
                }
                continue;
            }
            uint64_t expanded = 1 + o.keyCount;
            int height = 0;
            for (uint32_t i = 0; i < o.childCount; ++i) {
                const Walk& c = m_walk[children[i]];
                expanded += c.expanded;
                height = std::max(height, c.height + 1);
                if (expanded > m_expansionCap) {
                    log("property list refused: its shared objects expand beyond %llu values in %zu bytes",
                        static_cast<unsigned long long>(m_expansionCap), m_size);
                    return false;
                }
            }
            if (height > kMaxPropertyListDepth) return false;
            Walk& w = m_walk[index];
            w.expanded = static_cast<uint32_t>(expanded);
            w.height = static_cast<uint16_t>(height);
            w.state = Walk::Done;
            stack.pop_back();
        }
        return true;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_offsetSize = 0;
    size_t m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_tableOffset = 0;
    uint64_t m_expansionCap = 0;
    std::vector<Object> m_objects;
    std::vector<uint8_t> m_keyable; // a text without NUL: what a key may be
    std::vector<Walk> m_walk;
    // Every container's references, in the order of the objects.
    std::unique_ptr<uint32_t[]> m_refs;
    uint64_t m_refCount = 0;
    uint64_t m_refCapacity = 0;
    uint64_t m_refLimit = 0;
};

// Container nesting of an XML document, counted from its tags; deep documents overflow the library.
bool xmlNestingWithinLimit(std::string_view text) {
    int depth = 0;
    for (size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
        std::string_view tag = text.substr(pos + 1);
        bool closing = tag.starts_with('/');
        if (closing) tag.remove_prefix(1);
        size_t nameLength = tag.starts_with("array") ? 5 : tag.starts_with("dict") ? 4 : 0;
        if (nameLength == 0 || nameLength >= tag.size()) continue;
        char after = tag[nameLength];
        if (after == '/') continue; // <array/>
        if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n') continue;
        if (closing) {
            --depth;
        } else if (++depth > kMaxPropertyListDepth) {
            return false;
        }
    }
    return true;
}

std::optional<Value> fromPlist(plist_t node, int depth) {
    if (!node || depth > kMaxPropertyListDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // The format stores negative integers as 8-byte two's complement; the library hands them over
        // as the same 64 bits unsigned.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(static_cast<int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(s ? std::string(s, static_cast<size_t>(length)) : std::string());
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        return Value(p ? Value::Data(bytes, bytes + length) : Value::Data());
    }
    case PLIST_DATE: {
        // The library splits the stored seconds into whole seconds and an unsigned microsecond part;
        // before the reference date the fraction belongs on the negative side. (A date within the
        // second before the reference date cannot be told from one after it.)
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        double fraction = std::fabs(static_cast<double>(usec)) / 1e6;
        return Value(Date(sec < 0 ? sec - fraction : sec + fraction));
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value(Value::Dictionary{{kPropertyListUidKey, Value(static_cast<long long>(uid))}});
    }
    case PLIST_ARRAY: {
        Value::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        // Indexed access walks a linked list in this libplist, so iterate instead.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it) return std::nullopt;
        std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            if (!child) return std::nullopt;
            auto item = fromPlist(child, depth + 1);
            if (!item) return std::nullopt;
            array.push_back(std::move(*item));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Value::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return std::nullopt;
        std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            std::unique_ptr<char, decltype(&std::free)> keyGuard(key, &std::free);
            if (!item) break;
            auto value = fromPlist(item, depth + 1);
            if (!value || !key) return std::nullopt;
            dict[key] = std::move(*value);
        }
        return Value(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Value> parsePropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxPropertyListBytes) return std::nullopt;
    plist_t root = nullptr;
    auto length = static_cast<uint32_t>(bytes.size());
    if (bytes.starts_with("bplist00")) {
        if (!BinaryChecker(bytes).check()) return std::nullopt;
        plist_from_bin(bytes.data(), length, &root);
    } else if (looksLikeXml(bytes)) {
        // The XML reader wants text; a NUL inside would end it early, which is damage anyway.
        if (bytes.find('\0') != std::string_view::npos || !xmlNestingWithinLimit(bytes)) return std::nullopt;
        plist_from_xml(bytes.data(), length, &root);
    } else {
        return std::nullopt;
    }
    PlistPtr guard(root);
    return fromPlist(root, 0);
}

bool isWellFormedBinaryPropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxPropertyListBytes || !bytes.starts_with("bplist00")) return false;
    return BinaryChecker(bytes).check();
}

std::string binaryPropertyList(const Value& value) {
    return BinaryPlistWriter::write(value);
}

} // namespace platform
