/*
 * Parses the feed bytes once, as an array, and keeps the result with a flag saying whether the
 * parse worked. Every reader goes through row, which checks that flag and the index range, so an
 * unparsed record answers like an empty one. Single values are read by key from the row object,
 * and a missing or wrong-typed value reads as absent.
 */
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/FeedDocument.h"
#include "Classes/Model/IndexFeedReader.h"

#include <cctype>
#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "indexs json initWithData error is= %@";

} // namespace

IndexItemJson::IndexItemJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Array, kParseErrorLog);
    // On a failed parse m_items stays as constructed and m_parsed stays false, so each accessor
    // sees zero rows.
    if (!parsed) return;
    m_items = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<IndexItemJson> IndexItemJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<IndexItemJson>(*data);
}

const json* IndexItemJson::indexItems() const {
    return m_parsed ? &m_items : nullptr;
}

uint64_t IndexItemJson::countOfIndexItems() const {
    return m_parsed ? m_items.size() : 0;
}

const json* IndexItemJson::row(int64_t index) const {
    // The negative check comes before the unsigned cast, so -1 gives nullptr instead of wrapping
    // to a huge index; an unparsed record has count 0 and refuses every index.
    if (index < 0 || static_cast<uint64_t>(index) >= countOfIndexItems()) return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

std::optional<std::string> IndexItemJson::rowValue(int64_t index, const char* key) const {
    const json* entry = row(index);
    return entry ? platform::jsonString(*entry, key) : std::nullopt;
}

std::optional<std::string> IndexItemJson::mangaNameByIndex(int64_t index) const {
    return rowValue(index, "name");
}
std::optional<std::string> IndexItemJson::authorByIndex(int64_t index) const {
    return rowValue(index, "author");
}
std::optional<std::string> IndexItemJson::coverUrlByIndex(int64_t index) const {
    return rowValue(index, "cover");
}
std::optional<std::string> IndexItemJson::latestChByIndex(int64_t index) const {
    return rowValue(index, "latest");
}
std::optional<std::string> IndexItemJson::mangaJLinkByIndex(int64_t index) const {
    return rowValue(index, "mJLink");
}
std::optional<std::string> IndexItemJson::rateByIndex(int64_t index) const {
    return rowValue(index, "r");
}
std::optional<std::string> IndexItemJson::genresByIndex(int64_t index) const {
    return rowValue(index, "genres");
}

int64_t IndexItemJson::rateCountByIndex(int64_t index) const {
    auto count = rowValue(index, "rn");
    // The same leadingInteger as the streamed reader, so both paths store the same count: "12
    // votes" gives 12, and text with no leading digits gives 0.
    return count ? IndexFeedReader::Row::leadingInteger(*count) : 0;
}

std::optional<bool> IndexItemJson::isOnByIndex(int64_t index) const {
    const json* entry = row(index);
    // Out of range answers YES, while a row in range without "isOn" answers nothing.
    if (!entry) return true;
    const json* value = platform::jsonMember(*entry, "isOn");
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Any non-zero number counts, so 0.5 gives YES and 0 gives NO.
    if (value->is_number()) return value->get<double>() != 0;
    return std::nullopt;
}

std::optional<std::string> IndexItemJson::latestChByComicName(const std::string& name) const {
    const json* rows = indexItems();
    if (!rows) return std::nullopt;
    // A linear scan where the first row whose "name" is a string equal to name wins; a row whose
    // name is missing or not a string is passed over.
    for (const json& entry : *rows) {
        const json* rowName = platform::jsonMember(entry, "name");
        if (rowName && rowName->is_string() && rowName->get_ref<const std::string&>() == name)
            return platform::jsonString(entry, "latest");
    }
    return std::nullopt;
}
