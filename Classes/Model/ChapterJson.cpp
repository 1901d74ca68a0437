/*
 * Parses a chapter's page list from JSON bytes within a byte limit and a page-count limit, then
 * reads each page's fields by index. Parsing happens once, in the constructor. Every accessor goes
 * through page(), which checks the index against countOfPages; that count is 0 after a failed
 * parse, so every index then yields nothing.
 */
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "chapter json initWithData error is= %@";

} // namespace

ChapterJson::ChapterJson(std::string_view data) {
    auto parsed = parseBoundedFeedDocument(data, FeedShape::Array, kParseErrorLog, kMaxDocumentBytes);
    if (!parsed) return;
    // The parser enforces the byte limit; the page count is checked afterwards, and a list over
    // the limit keeps nothing.
    if (parsed->size() > kMaxPages) {
        const std::string reason = "the page list has " + std::to_string(parsed->size()) +
                                   " pages, more than " + std::to_string(kMaxPages);
        platform::log(kParseErrorLog, reason.c_str());
        return;
    }
    m_pages = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<ChapterJson> ChapterJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<ChapterJson>(*data);
}

const json* ChapterJson::pageArray() const {
    return m_parsed ? &m_pages : nullptr;
}

int64_t ChapterJson::countOfPages() const {
    return m_parsed ? static_cast<int64_t>(m_pages.size()) : 0;
}

const json* ChapterJson::page(int64_t index) const {
    if (index < 0 || index >= countOfPages()) return nullptr;
    return &m_pages[static_cast<size_t>(index)];
}

std::optional<std::string> ChapterJson::pageId(int64_t index) const {
    const json* entry = page(index);
    const json* it = entry ? platform::jsonMember(*entry, "pId") : nullptr;
    if (!it) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // is_number_integer is also true for unsigned values, so testing unsigned first keeps values
    // above INT64_MAX from being read as int64.
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    if (it->is_number_float()) {
        double value = it->get<double>();
        if (!std::isfinite(value)) return std::nullopt;
        char text[32];
        // %.15g drops a whole number's fraction, so 42.0 becomes "42" and 3.5 stays "3.5".
        std::snprintf(text, sizeof text, "%.15g", value);
        return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> ChapterJson::pagePicRef(int64_t index) const {
    const json* entry = page(index);
    return entry ? platform::jsonString(*entry, "pRef") : std::nullopt;
}

std::optional<std::string> ChapterJson::pagePicUrl(int64_t index) const {
    const json* entry = page(index);
    auto link = entry ? platform::jsonString(*entry, "pUrl") : std::nullopt;
    if (!link) return std::nullopt;
    // Unescape first so that a link the feed already escaped is not escaped twice.
    auto unescaped = platform::percentUnescapeChecked(*link);
    // A '%' that starts no valid escape makes the link absent; it is not escaped as it stands.
    if (!unescaped) return std::nullopt;
    return platform::percentEscapeUrl(*unescaped);
}
