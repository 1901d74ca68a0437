#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Strings.h"

namespace platform {

// The string table's key for a count of something: "<key>#one" when `count` is 1 and the table has it
// ("%d result"), else "<key>" ("%d results").
std::string countedKey(const std::string& key, int64_t count);

// localizedFormat said right for one: the count is the format's first argument, any others follow it.
template <typename... More>
std::string localizedCountFormat(const std::string& key, int64_t count, const More&... more) {
    return localizedFormat(countedKey(key, count), count, more...);
}

} // namespace platform
