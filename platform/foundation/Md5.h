#pragma once

#include <string>
#include <string_view>

namespace platform {

// The MD5 digest of the bytes as 32 lowercase hexadecimal digits (cache file names).
std::string md5Hex(std::string_view bytes);

} // namespace platform
