#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Escapes every byte except the RFC 3986 unreserved characters (letters, digits, "-", ".", "_", "~")
// as "%XX": the form for one query value or path segment.
std::string percentEscape(std::string_view text);

// Escapes for use as a whole link: the unreserved and the reserved characters (":/?#[]@!$&'()*+,;=")
// stay, every other byte ("%", space, quotes, non-ASCII) becomes "%XX".
std::string percentEscapeUrl(std::string_view text);

// Decodes every valid "%XX"; a "%" that starts no valid escape is kept as it stands.
std::string percentUnescape(std::string_view text);

// Decodes as percentUnescape does, but gives nothing when a "%" starts no valid escape or the decoded
// bytes are not valid UTF-8.
std::optional<std::string> percentUnescapeChecked(std::string_view text);

} // namespace platform
