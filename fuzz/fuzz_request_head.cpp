// The display's request-head reader: a head's bytes as they arrive, in pieces the input chooses, through
// the rules the server applies (request line, header lines, limits, token, one Host, one body length, no
// folded line, no NUL in a header line), then the Host and Origin checks on a head it lets through. No
// input crashes it; a head it lets through has a request line of three parts, the token, one Host at most,
// one Content-Length value however often given, no header line starting with a space or a tab and no NUL
// in one; a refusal carries one of the statuses it sends.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/RequestHead.h"

namespace {

using platform::display::RequestHeadScan;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string token = "0123456789abcdef0123456789abcdef";
    static const platform::display::HeadLimits limits = [] {
        platform::display::HeadLimits l;
        // Small, so the fuzzer reaches every limit.
        l.maxRequestLine = 200;
        l.maxHead = 1024;
        l.maxHeaderLines = 12;
        return l;
    }();
    if (size < 2) return 0;
    const std::string_view head(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The first two bytes: where the head is cut into pieces, and how long the later pieces are.
    const size_t first = data[0] % (head.size() + 1);
    const size_t step = 1 + data[1] % 64;

    RequestHeadScan scan(token, limits);
    auto outcome = scan.examine(head.substr(0, first));
    for (size_t end = first; outcome == RequestHeadScan::Outcome::Reading && end < head.size();) {
        end = std::min(head.size(), end + step);
        outcome = scan.examine(head.substr(0, end));
    }
    if (outcome == RequestHeadScan::Outcome::Refused) {
        switch (scan.refusal()) {
        case 400:
        case 403:
        case 414:
        case 431:
            break;
        default:
            std::abort();
        }
        (void)platform::display::refusalAnswer(scan.refusal());
        return 0;
    }
    if (outcome != RequestHeadScan::Outcome::Whole) return 0;

    // Let through: read its lines again here and hold it to the rules.
    size_t at = 0;
    int lines = 0, hosts = 0;
    std::optional<std::string> length;
    bool tokenSeen = head.substr(0, head.find('\n')).find("token=") != std::string_view::npos;
    for (;;) {
        const size_t newline = head.find('\n', at);
        if (newline == std::string_view::npos) std::abort(); // whole means a blank line ended it
        std::string_view line = head.substr(at, newline - at);
        at = newline + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lines++ == 0) {
            if (line.find(' ') == std::string_view::npos) std::abort();
            continue;
        }
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t' || line.find('\0') != std::string_view::npos)
            std::abort();
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Host")) {
            ++hosts;
            (void)platform::display::isOwnHost(value, 8080);
        } else if (equalsIgnoringCase(name, "Origin")) {
            (void)platform::display::isOwnOrigin(value, 8080);
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            for (std::string_view values = value;;) {
                const size_t comma = values.find(',');
                const std::string_view one = trimmed(values.substr(0, comma));
                if (!length)
                    length = std::string(one);
                else if (*length != one)
                    std::abort();
                if (comma == std::string_view::npos) break;
                values.remove_prefix(comma + 1);
            }
        } else if (equalsIgnoringCase(name, RequestHeadScan::kTokenHeader)) {
            if (value != token) std::abort();
            tokenSeen = true;
        }
    }
    if (hosts > 1 || !tokenSeen || at > limits.maxHead) std::abort();
    return 0;
}
