#include "platform/display/RequestHead.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <openssl/crypto.h>

#include "platform/foundation/Url.h"

namespace platform::display {

namespace {

// Constant time over the token's length, so the answer's timing tells nothing about a guess.
bool tokenMatches(std::string_view given, const std::string& token) {
    if (token.empty() || given.size() != token.size()) return false;
    return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The target of a request line ("GET /path?query HTTP/1.1"), when the line has that shape.
std::optional<std::string_view> requestTarget(std::string_view line) {
    const size_t first = line.find(' ');
    if (first == std::string_view::npos || first == 0) return std::nullopt;
    const size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos || second == first + 1) return std::nullopt;
    if (line.find(' ', second + 1) != std::string_view::npos) return std::nullopt;
    if (line.substr(second + 1).rfind("HTTP/", 0) != 0) return std::nullopt;
    return line.substr(first + 1, second - first - 1);
}

// A query's name or value as the library decodes it: "+" is a space, then every "%XX" is decoded.
std::string queryText(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentUnescape(spaced);
}

// Every token= of a target's query, as the library will decode it.
void seeQueryTokens(std::string_view target, TokenTally& tally) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (queryText(pair.substr(0, eq)) == "token")
            tally.see(eq == std::string_view::npos ? std::string() : queryText(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

void TokenTally::see(std::string_view given) {
    m_seen = true;
    if (!tokenMatches(given, *m_token)) m_wrong = true;
}

RequestHeadScan::Outcome RequestHeadScan::refuse(int status) {
    m_refusal = status;
    return m_outcome = Outcome::Refused;
}

bool RequestHeadScan::sameLength(std::string_view values) {
    // One line may list several ("5, 5"); every length given, on every line, must be the first one.
    for (;;) {
        const size_t comma = values.find(',');
        const std::string_view value = trimmed(values.substr(0, comma));
        if (!m_contentLength)
            m_contentLength = std::string(value);
        else if (*m_contentLength != value)
            return false;
        if (comma == std::string_view::npos) return true;
        values.remove_prefix(comma + 1);
    }
}

RequestHeadScan::Outcome RequestHeadScan::examine(std::string_view head) {
    if (m_outcome != Outcome::Reading) return m_outcome;
    for (;;) {
        const size_t newline = head.find('\n', m_scanned);
        if (newline == std::string_view::npos) break;
        std::string_view line = head.substr(m_scanned, newline - m_scanned);
        m_scanned = newline + 1;
        // Counted line by line: a read that brings the blank line may also bring the head past its size.
        if (m_scanned > m_limits->maxHead) return refuse(431);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!m_lineSeen) {
            if (line.size() > m_limits->maxRequestLine) return refuse(414);
            m_lineSeen = true;
            const auto target = requestTarget(line);
            if (!target) return refuse(400);
            seeQueryTokens(*target, m_tally);
            if (m_tally.wrong()) return refuse(403);
            continue;
        }
        if (line.empty()) {
            if (!m_tally.right()) return refuse(403);
            return m_outcome = Outcome::Whole;
        }
        if (++m_headerLines > m_limits->maxHeaderLines) return refuse(431);
        // A line continuing the one before (obsolete folding) is read as a header of its own by some
        // readers and as part of the previous one by others; no browser sends one.
        if (line.front() == ' ' || line.front() == '\t') return refuse(400);
        // Readers stop at a NUL, or not: the rest of the line would mean different things to each.
        if (line.find('\0') != std::string_view::npos) return refuse(400);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        if (equalsIgnoringCase(name, kTokenHeader)) {
            m_tally.see(trimmed(line.substr(colon + 1)));
            if (m_tally.wrong()) return refuse(403);
        } else if (equalsIgnoringCase(name, "Host") && ++m_hostLines > 1) {
            // Readers along the way may take either one; a request naming two hosts is no browser's.
            return refuse(400);
        } else if (equalsIgnoringCase(name, "Content-Length") && !sameLength(line.substr(colon + 1))) {
            // Two lengths leave where the body ends, and so where the next request starts, to the reader.
            return refuse(400);
        }
    }
    // Everything held is still the head: the body is only read once it is whole.
    if (!m_lineSeen && head.size() > m_limits->maxRequestLine) return refuse(414);
    if (head.size() > m_limits->maxHead) return refuse(431);
    return m_outcome;
}

bool isOwnHost(std::string_view host, uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    const std::string h = lowered(host);
    return h == "127.0.0.1" + suffix || h == "localhost" + suffix;
}

bool isOwnOrigin(std::string_view origin, uint16_t port) {
    const std::string h = lowered(origin);
    return h.rfind("http://", 0) == 0 && isOwnHost(std::string_view(h).substr(7), port);
}

std::string refusalAnswer(int status) {
    const char* reason = "Bad Request";
    switch (status) {
    case 403:
        reason = "Forbidden";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 414:
        reason = "URI Too Long";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    default:
        break;
    }
    const std::string body = std::string(reason) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\nConnection: "
           "close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace platform::display
