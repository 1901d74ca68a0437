#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

// The text for a localisation key from the application's string table (resources/en.strings), or the
// key itself when the table has no such entry.
std::string localizedString(const std::string& key);

// One argument of a localised format: text or a number.
class FormatArgument final {
public:
    FormatArgument(const char* s) : m_v(std::string(s ? s : "")) {}
    FormatArgument(std::string s) : m_v(std::move(s)) {}
    FormatArgument(std::string_view s) : m_v(std::string(s)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArgument(T i) : m_v(static_cast<int64_t>(i)) {}
    FormatArgument(bool b) : m_v(int64_t{b ? 1 : 0}) {}
    FormatArgument(double d) : m_v(d) {}
    FormatArgument(float d) : m_v(double{d}) {}

    const std::variant<std::string, int64_t, double>& value() const { return m_v; }

private:
    std::variant<std::string, int64_t, double> m_v;
};

// Fills a format of the string table: "%@" and "%s" take any argument as text, "%d", "%ld", "%lld",
// "%i", "%u", "%x" take integers and "%f", "%g", "%e" reals, with flags, width and precision;
// "%1$@" picks an argument by position and "%%" is a percent sign. Arguments are only ever inserted,
// never read as formats; a missing argument inserts nothing and an unknown directive stays as written.
std::string formatWithArguments(std::string_view format, const std::vector<FormatArgument>& args);

// localizedString(key) filled with the arguments.
template <typename... Args> std::string localizedFormat(const std::string& key, const Args&... args) {
    return formatWithArguments(localizedString(key), {FormatArgument(args)...});
}

// Reads a string table: lines of `"key" = "text";` with \" \\ \n \t escapes, // and /* */ comments.
// A malformed entry is skipped; the rest of the table still loads.
std::map<std::string, std::string> parseStringsTable(std::string_view text);

} // namespace platform
