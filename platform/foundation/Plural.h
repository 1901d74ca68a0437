#pragma once

#include <cstdint>
#include <string>

namespace platform {

// localizedFormat(key, count) said right for one: the string table's "<key>#one" when `count` is 1 and
// the table has it ("%d result"), else "<key>" ("%d results").
std::string localizedCountFormat(const std::string& key, int64_t count);

} // namespace platform
