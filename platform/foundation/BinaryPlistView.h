#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

// Read-only access to the objects of a binary property list where they lie in its bytes, without
// building a tree: large keyed archives are read in one pass over their records instead of being
// copied into values first. Opened only on a well-formed list (isWellFormedBinaryPropertyList), so
// every index handed out is inside the object table; an index of the wrong kind reads as absent.
class BinaryPlistView final {
public:
    enum class Kind : uint8_t { Null, Bool, Integer, Real, Date, Data, String, Uid, Array, Set, Dictionary };

    // A copy of the bytes, taken only once they prove a well-formed binary property list (so a crafted
    // file of the largest size costs no copy); nothing otherwise.
    static std::optional<BinaryPlistView> open(std::string_view bytes);
    // As open(std::string_view), keeping the bytes themselves instead of a copy.
    static std::optional<BinaryPlistView> open(std::string&& bytes);

    uint64_t top() const { return m_top; }
    uint64_t objectCount() const { return m_objects.size(); }
    Kind kind(uint64_t object) const { return m_objects[object].kind; }

    // A number or flag as an integer (reals truncated when they fit), as a real, or as a flag.
    std::optional<int64_t> integer(uint64_t object) const;
    std::optional<double> real(uint64_t object) const;
    std::optional<bool> boolean(uint64_t object) const;
    // Seconds since 2001-01-01.
    std::optional<double> date(uint64_t object) const;
    // A text as UTF-8 (UTF-16 texts converted).
    std::optional<std::string> string(uint64_t object) const;
    // The same text where it lies in the bytes, or converted into `scratch` (and viewed there) when it is
    // stored as UTF-16.
    std::optional<std::string_view> string(uint64_t object, std::string& scratch) const;
    bool stringEquals(uint64_t object, std::string_view text) const {
        const Object& o = m_objects[object];
        if (o.kind != Kind::String) return false;
        if (o.width == 2) return utf16Equals(object, text);
        return o.length == text.size() && sameBytes(m_bytes->data() + o.offset, text.data(), text.size());
    }
    std::optional<uint64_t> uid(uint64_t object) const {
        const Object& o = m_objects[object];
        if (o.kind != Kind::Uid) return std::nullopt;
        return o.width <= sizeof o.length ? o.length : readUnsigned(o.offset, o.width);
    }

    // Elements of an array or set, members of a dictionary: their count and the objects they name.
    uint64_t count(uint64_t object) const {
        const Object& o = m_objects[object];
        return o.kind == Kind::Array || o.kind == Kind::Set || o.kind == Kind::Dictionary ? o.length : 0;
    }
    uint64_t element(uint64_t container, uint64_t index) const {
        const Object& o = m_objects[container];
        // A dictionary's values follow its keys.
        const uint64_t first = o.kind == Kind::Dictionary ? o.length : 0;
        return reference(o.offset + (first + index) * m_refSize);
    }
    uint64_t key(uint64_t dictionary, uint64_t index) const {
        return reference(m_objects[dictionary].offset + index * m_refSize);
    }

    // No object: what member() gives for a missing key.
    static constexpr uint64_t kNoObject = ~uint64_t{0};
    // The value under a key of a dictionary (kNoObject for another kind or a missing key), starting at
    // the member `next` (wrapping round) and leaving it after the member found: keys asked for in the
    // order they were written are each found at the first look.
    uint64_t member(uint64_t dictionary, std::string_view key, uint64_t& next) const;
    // The value under a key of a dictionary; nothing for another kind or a missing key.
    std::optional<uint64_t> find(uint64_t dictionary, std::string_view key) const {
        uint64_t next = 0;
        return find(dictionary, key, next);
    }
    // As find, starting at `next` as member() does.
    std::optional<uint64_t> find(uint64_t dictionary, std::string_view key, uint64_t& next) const {
        const uint64_t value = member(dictionary, key, next);
        if (value == kNoObject) return std::nullopt;
        return value;
    }

private:
    // Offsets and lengths fit 32 bits: a well-formed list is at most kMaxPropertyListBytes long.
    struct Object {
        Kind kind = Kind::Null;
        uint8_t width = 0;   // numbers: bytes of the value
        uint32_t offset = 0; // first byte of the payload (or of the references)
        uint32_t length = 0; // characters, bytes or elements; a flag's or a UID's value
    };
    BinaryPlistView() = default;
    // Reads the object table of bytes already proven well-formed.
    static std::optional<BinaryPlistView> index(std::shared_ptr<const std::string> bytes);
    bool utf16Equals(uint64_t object, std::string_view text) const;
    uint64_t reference(uint64_t position) const { return readUnsigned(position, m_refSize); }
    uint64_t readUnsigned(uint64_t position, size_t width) const {
        return readBigEndian(reinterpret_cast<const unsigned char*>(m_bytes->data()) + position, width);
    }

    std::shared_ptr<const std::string> m_bytes;
    std::vector<Object> m_objects;
    size_t m_refSize = 1;
    uint64_t m_top = 0;
};

} // namespace platform
