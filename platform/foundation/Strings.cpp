/*
 * Translates localisation keys and fills printf-like formats. The string table is read once, on
 * first use, from the "en.strings" resource. TableReader parses it into a key-to-text map, and the
 * lookups fall back to the key itself. formatWithArguments walks a format by hand and rebuilds
 * each directive from its parsed flags, width and precision. Text arguments are inserted directly,
 * and only numbers go to snprintf.
 */
#include "platform/foundation/Strings.h"
#include "platform/foundation/Plural.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTableName = "en.strings";

// Holds a view of the text, which must outlive the reader. The cursor m_pos only moves forward
// except when read() rewinds a failed entry.
class TableReader final {
public:
    explicit TableReader(std::string_view text) : m_text(text) {}

    // A later duplicate key overwrites the earlier one, since entries are stored with operator[].
    std::map<std::string, std::string> read() {
        std::map<std::string, std::string> table;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd()) break;
            size_t start = m_pos;
            if (!readEntry(table)) {
                // Drop the rest of the line and carry on; one bad line must not lose the table.
                m_pos = start;
                skipLine();
            }
        }
        return table;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    void skipLine() {
        while (!atEnd() && m_text[m_pos] != '\n')
            ++m_pos;
    }

    void skipSpaceAndComments() {
        while (!atEnd()) {
            char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_pos;
            } else if (m_text.substr(m_pos, 2) == "//") {
                skipLine();
            } else if (m_text.substr(m_pos, 2) == "/*") {
                // An unclosed block comment swallows the rest of the text.
                size_t end = m_text.find("*/", m_pos + 2);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
            } else if (m_pos == 0 && m_text.substr(0, 3) == "\xEF\xBB\xBF") {
                m_pos = 3; // a byte-order mark from an editor
            } else {
                break;
            }
        }
    }

    // Leaves the cursor after the closing quote. On failure the cursor is partly advanced, and
    // read() rewinds it.
    std::optional<std::string> readQuoted() {
        if (peek() != '"') return std::nullopt;
        ++m_pos;
        std::string out;
        while (!atEnd()) {
            char c = m_text[m_pos++];
            if (c == '"') return out;
            if (c == '\n') return std::nullopt; // an unclosed quote ends with its line
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte of the text fails the entry.
            if (atEnd()) return std::nullopt;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += e;
                break; // \" \\ and anything else stand for themselves
            }
        }
        return std::nullopt;
    }

    bool readEntry(std::map<std::string, std::string>& table) {
        auto key = readQuoted();
        if (!key) return false;
        skipSpaceAndComments();
        // Any other byte after the key, including a missing "=", fails the entry.
        if (peek() == ';') { // "key"; stands for "key" = "key";
            ++m_pos;
            table[*key] = *key;
            return true;
        }
        if (peek() != '=') return false;
        ++m_pos;
        skipSpaceAndComments();
        auto value = readQuoted();
        if (!value) return false;
        skipSpaceAndComments();
        if (peek() != ';') return false;
        ++m_pos;
        table[*key] = std::move(*value);
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

std::optional<fs::path> findTable() {
    return resourcePath(kTableName);
}

// Loaded once under the language's thread-safe static initialisation. A missing or unreadable file
// logs one line and leaves an empty table, so every lookup returns its key.
const std::map<std::string, std::string>& table() {
    static const std::map<std::string, std::string> loaded = [] {
        auto path = findTable();
        std::optional<std::string> text = path ? readFile(*path) : std::nullopt;
        if (!text) {
            logLine(std::string("Strings: no ") + kTableName + " found; keys stand for their texts");
            return std::map<std::string, std::string>{};
        }
        return parseStringsTable(*text);
    }();
    return loaded;
}

// Doubles use %g: 2.5 gives "2.5" and 1e20 gives "1e+20".
std::string argumentText(const FormatArgument& arg) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%g", v);
                return buf;
            }
        },
        arg.value());
}

// Doubles are truncated toward zero. NaN fails both comparisons, and it, the infinities and
// far-out values give 0, as does a string.
int64_t argumentInteger(const FormatArgument& arg) {
    if (auto* i = std::get_if<int64_t>(&arg.value())) return *i;
    if (auto* d = std::get_if<double>(&arg.value())) {
        if (!(*d > -9.2e18 && *d < 9.2e18)) return 0;
        return static_cast<int64_t>(*d);
    }
    return 0;
}

// A string argument gives 0.
double argumentReal(const FormatArgument& arg) {
    if (auto* d = std::get_if<double>(&arg.value())) return *d;
    if (auto* i = std::get_if<int64_t>(&arg.value())) return static_cast<double>(*i);
    return 0;
}

// Runs one directive through snprintf. The directive is rebuilt from the parsed flags, width and
// precision, so nothing but a number ever reaches the C formatter.
template <typename T> std::string formatNumber(const std::string& directive, T value) {
    // The first call only measures. A formatting error (negative result) inserts nothing.
    int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n < 0) return {};
    // One extra byte for snprintf's terminating NUL, dropped again by the resize.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), directive.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Advances i past the whole digit run, but the value stops growing once it reaches 100000, so it
// never exceeds 999999 and cannot overflow. Long runs still end up above kMaxWidth and are
// rejected.
size_t readDigits(std::string_view s, size_t& i) {
    size_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (value < 100000) value = value * 10 + static_cast<size_t>(s[i] - '0');
        ++i;
    }
    return value;
}

} // namespace

std::map<std::string, std::string> parseStringsTable(std::string_view text) {
    return TableReader(text).read();
}

std::string localizedString(const std::string& key) {
    const auto& t = table();
    auto it = t.find(key);
    return it == t.end() ? key : it->second;
}

// The "#one" form is used only when count is exactly 1 and the table has that key; 0 and 2 take
// the base key.
std::string countedKey(const std::string& key, int64_t count) {
    return count == 1 && table().contains(key + "#one") ? key + "#one" : key;
}

// Unnumbered directives take arguments in order through nextArg. A positional one ("%2$@") does
// not advance it.
std::string formatWithArguments(std::string_view format, const std::vector<FormatArgument>& args) {
    constexpr size_t kMaxWidth = 4096; // a width beyond this is a typo, not a layout
    std::string out;
    size_t nextArg = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t start = i++;
        // %[n$][flags][width][.precision][length]conversion
        std::optional<size_t> position;
        size_t probe = i;
        size_t n = readDigits(format, probe);
        // Only nonzero digits followed by "$" form a position. In "%0$@", the 0 is read as a flag
        // and "$" as an unknown conversion, so "%0$" stays literal and "@" is copied as text.
        if (probe > i && probe < format.size() && format[probe] == '$' && n > 0) {
            position = n - 1;
            i = probe + 1;
        }
        std::string flags;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            flags += format[i++];
        size_t widthStart = i;
        size_t width = readDigits(format, i);
        bool hasWidth = i > widthStart;
        std::optional<size_t> precision;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = readDigits(format, i);
        }
        // Length modifiers are dropped, because the rebuilt directive adds its own ("ll" or none).
        while (i < format.size() && std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos)
            ++i;
        // A directive cut off by the end of the format is copied verbatim.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        char conversion = format[i++];
        bool known = std::string_view("@sdiuxXofFeEgG").find(conversion) != std::string_view::npos;
        // Kept as written, and no argument is consumed, because nextArg is only advanced below.
        if (!known || width > kMaxWidth || (precision && *precision > kMaxWidth)) {
            out.append(format.substr(start, i - start));
            continue;
        }
        size_t index = position ? *position : nextArg++;
        // nextArg has already advanced, so a missing argument still shifts the ones after it.
        if (index >= args.size()) continue;
        const FormatArgument& arg = args[index];

        std::string directive = "%" + flags;
        if (hasWidth) directive += std::to_string(width);
        // Appended piece by piece: GCC 12 at -O3 takes "." + text for an overlapping copy (-Wrestrict).
        if (precision) directive.append(1, '.').append(std::to_string(*precision));
        switch (conversion) {
        case '@':
        case 's': {
            std::string text = argumentText(arg);
            // Precision and width count bytes, not characters.
            if (precision && text.size() > *precision) text.resize(*precision);
            if (hasWidth && text.size() < width) {
                bool left = flags.find('-') != std::string::npos;
                // Only "-" changes the padding side; "0" and the other flags have no effect on
                // text.
                text = left ? text + std::string(width - text.size(), ' ')
                            : std::string(width - text.size(), ' ') + text;
            }
            out += text;
            break;
        }
        case 'd':
        case 'i':
            if (auto* s = std::get_if<std::string>(&arg.value())) {
                out += *s; // a text where a number was expected is shown, never parsed as a format
                break;
            }
            // Every signed directive goes through "lld", so %d with 3.9 prints "3".
            out += formatNumber(directive + "lld", static_cast<long long>(argumentInteger(arg)));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (auto* s = std::get_if<std::string>(&arg.value())) {
                out += *s;
                break;
            }
            // Negative values wrap to unsigned: -1 with %x prints "ffffffffffffffff".
            out += formatNumber(directive + "ll" + conversion,
                                static_cast<unsigned long long>(argumentInteger(arg)));
            break;
        default:
            if (auto* s = std::get_if<std::string>(&arg.value())) {
                out += *s;
                break;
            }
            // Covers f F e E g G; an integer argument is converted to double first.
            out += formatNumber(directive + conversion, argumentReal(arg));
            break;
        }
    }
    return out;
}

} // namespace platform
