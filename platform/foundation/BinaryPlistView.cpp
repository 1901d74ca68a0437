#include "platform/foundation/BinaryPlistView.h"

#include <cmath>
#include <cstring>

#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

constexpr size_t kTrailer = 32;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<BinaryPlistView> BinaryPlistView::open(std::string_view bytes) {
    // The checker proves every offset, length and reference lies inside the file.
    if (!isWellFormedBinaryPropertyList(bytes)) return std::nullopt;
    return index(std::make_shared<const std::string>(bytes));
}

std::optional<BinaryPlistView> BinaryPlistView::open(std::string&& bytes) {
    if (!isWellFormedBinaryPropertyList(bytes)) return std::nullopt;
    return index(std::make_shared<const std::string>(std::move(bytes)));
}

std::optional<BinaryPlistView> BinaryPlistView::index(std::shared_ptr<const std::string> bytes) {
    BinaryPlistView view;
    view.m_bytes = std::move(bytes);
    const std::string& data = *view.m_bytes;
    const size_t trailer = data.size() - kTrailer;
    const size_t offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    view.m_refSize = static_cast<unsigned char>(data[trailer + 7]);
    const uint64_t count = view.readUnsigned(trailer + 8, 8);
    view.m_top = view.readUnsigned(trailer + 16, 8);
    const uint64_t table = view.readUnsigned(trailer + 24, 8);

    view.m_objects.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t pos = view.readUnsigned(table + i * offsetSize, offsetSize);
        const auto marker = static_cast<unsigned char>(data[pos++]);
        const unsigned low = marker & 0x0F;
        Object& o = view.m_objects[i];
        auto length = [&]() -> uint32_t { // checked: inside the file
            if (low != 0x0F) return low;
            const size_t width = size_t{1} << (static_cast<unsigned char>(data[pos]) & 0x0F);
            const uint64_t n = view.readUnsigned(pos + 1, width);
            pos += 1 + width;
            return static_cast<uint32_t>(n);
        };
        switch (marker >> 4) {
        case 0x0:
            o.kind = marker == 0x08 || marker == 0x09 ? Kind::Bool : Kind::Null;
            o.length = marker == 0x09;
            break;
        case 0x1:
            o.kind = Kind::Integer;
            o.width = static_cast<uint8_t>(1u << low);
            break;
        case 0x2:
            o.kind = Kind::Real;
            o.width = static_cast<uint8_t>(1u << low);
            break;
        case 0x3:
            o.kind = Kind::Date;
            o.width = 8;
            break;
        case 0x4:
            o.kind = Kind::Data;
            o.length = length();
            break;
        case 0x5:
            o.kind = Kind::String;
            o.length = length();
            break;
        case 0x6:
            o.kind = Kind::String;
            o.width = 2;
            o.length = length();
            break;
        case 0x8:
            o.kind = Kind::Uid;
            o.width = static_cast<uint8_t>(low + 1);
            if (o.width <= sizeof o.length) o.length = static_cast<uint32_t>(view.readUnsigned(pos, o.width));
            break;
        case 0xA:
            o.kind = Kind::Array;
            o.length = length();
            break;
        case 0xC:
            o.kind = Kind::Set;
            o.length = length();
            break;
        case 0xD:
            o.kind = Kind::Dictionary;
            o.length = length();
            break;
        default:
            return std::nullopt;
        }
        o.offset = static_cast<uint32_t>(pos);
    }
    return view;
}

std::optional<int64_t> BinaryPlistView::integer(uint64_t object) const {
    const Object& o = m_objects[object];
    switch (o.kind) {
    case Kind::Bool:
        return static_cast<int64_t>(o.length);
    case Kind::Integer:
        // A 16-byte integer keeps its low 8 bytes, as the format's library reads it.
        if (o.width > 8) return static_cast<int64_t>(readUnsigned(o.offset + o.width - 8, 8));
        return static_cast<int64_t>(readUnsigned(o.offset, o.width));
    case Kind::Real: {
        const double d = *real(object);
        if (d != d || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> BinaryPlistView::real(uint64_t object) const {
    const Object& o = m_objects[object];
    if (o.kind == Kind::Integer) return static_cast<double>(*integer(object));
    if (o.kind != Kind::Real) return std::nullopt;
    if (o.width == 4) {
        const auto bits = static_cast<uint32_t>(readUnsigned(o.offset, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const uint64_t bits = readUnsigned(o.offset, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::optional<bool> BinaryPlistView::boolean(uint64_t object) const {
    const Object& o = m_objects[object];
    if (o.kind == Kind::Bool) return o.length != 0;
    if (o.kind == Kind::Integer) return *integer(object) != 0;
    if (o.kind == Kind::Real) return *real(object) != 0;
    return std::nullopt;
}

std::optional<double> BinaryPlistView::date(uint64_t object) const {
    const Object& o = m_objects[object];
    if (o.kind != Kind::Date) return std::nullopt;
    const uint64_t bits = readUnsigned(o.offset, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::optional<std::string> BinaryPlistView::string(uint64_t object) const {
    std::string scratch;
    auto text = string(object, scratch);
    if (!text) return std::nullopt;
    if (text->data() != scratch.data()) scratch.assign(*text);
    return scratch;
}

std::optional<std::string_view> BinaryPlistView::string(uint64_t object, std::string& out) const {
    const Object& o = m_objects[object];
    if (o.kind != Kind::String) return std::nullopt;
    if (o.width != 2) return std::string_view(m_bytes->data() + o.offset, o.length);
    out.clear();
    out.reserve(o.length);
    for (uint64_t i = 0; i < o.length; ++i) {
        char32_t unit = static_cast<char32_t>(readUnsigned(o.offset + 2 * i, 2));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < o.length) {
            const auto next = static_cast<char32_t>(readUnsigned(o.offset + 2 * (i + 1), 2));
            if (next >= 0xDC00 && next < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        // A lone surrogate has no UTF-8 form.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        appendUtf8(out, unit);
    }
    return std::string_view(out);
}

bool BinaryPlistView::utf16Equals(uint64_t object, std::string_view text) const {
    std::string scratch;
    return string(object, scratch) == text;
}

uint64_t BinaryPlistView::member(uint64_t dictionary, std::string_view text, uint64_t& next) const {
    const Object& o = m_objects[dictionary];
    if (o.kind != Kind::Dictionary || o.length == 0) return kNoObject;
    uint64_t i = next < o.length ? next : 0;
    for (uint64_t looked = 0; looked < o.length; ++looked, i = i + 1 == o.length ? 0 : i + 1) {
        if (!stringEquals(key(dictionary, i), text)) continue;
        next = i + 1;
        return element(dictionary, i);
    }
    return kNoObject;
}

} // namespace platform
