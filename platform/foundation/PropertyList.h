#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// Reads a binary ("bplist00") or XML property list. Anything else, damaged input, a document nested
// deeper than kMaxPropertyListDepth or larger than kMaxPropertyListBytes gives nothing.
// A UID (the keyed archiver's object reference) reads as the dictionary {"CF$UID": n}, the form the
// XML flavour of the format uses for it.
std::optional<Value> parsePropertyList(std::string_view bytes);

// Writes a binary property list (through BinaryPlistWriter). A dictionary whose only member is
// "CF$UID" holding an integer from 0 to 2^32 - 1 is written as a UID. Null values have no
// property-list form: inside a container they are left out, and a null root gives an empty result.
// Texts end at a NUL; a byte sequence that is not UTF-8 is written as U+FFFD.
// Dates keep microseconds; the format's library holds seconds as 32 bits, so dates are kept within
// 1933-2069 (clamped beyond).
std::string binaryPropertyList(const Value& value);

// Whether the bytes are a binary property list that parsePropertyList would accept: every offset and
// reference inside the file, dictionary keys are texts, no container inside itself, nesting, object
// count and expanded size within the limits.
bool isWellFormedBinaryPropertyList(std::string_view bytes);

// The key of a UID's dictionary form.
inline constexpr const char* kPropertyListUidKey = "CF$UID";

inline constexpr size_t kMaxPropertyListBytes = size_t{128} << 20;
inline constexpr int kMaxPropertyListDepth = 512;
// Objects a binary list may name, and values it may expand to once shared references are copied (a
// smaller cap, proportional to its size, applies first).
inline constexpr uint64_t kMaxPropertyListObjects = uint64_t{1} << 20;
inline constexpr uint64_t kMaxPropertyListExpandedObjects = uint64_t{8} << 20;

} // namespace platform
