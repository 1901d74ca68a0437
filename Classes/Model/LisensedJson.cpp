/*
 * Parses the take-down list once at construction and collects, for a region, the comic names to
 * withhold. m_parsed marks a successful parse; while it is false, readers return nullptr or an
 * empty list.
 */
#include "Classes/Model/LisensedJson.h"
#include "Classes/Model/FeedDocument.h"

#include "platform/foundation/Json.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "lisenseArray json initWithData error is= %@";

} // namespace

LisensedJson::LisensedJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Array, kParseErrorLog);
    if (!parsed) return;
    m_entries = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<LisensedJson> LisensedJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<LisensedJson>(*data);
}

const json* LisensedJson::lisenseArray() const {
    return m_parsed ? &m_entries : nullptr;
}

std::vector<std::string> LisensedJson::lisensedMangaNamesByCountry(const std::string& regionCode) const {
    std::vector<std::string> result;
    if (!m_parsed) return result;
    for (const json& entry : m_entries) {
        auto country = platform::jsonString(entry, "country");
        // An entry with no text "country", or one naming another region, is skipped. "ALL" entries
        // match every region code, so names from both kinds are appended in document order, and a
        // name listed under both appears twice.
        if (!country || (*country != regionCode && *country != kAllCountries)) continue;
        const json* names = platform::jsonArray(entry, "mangas");
        if (!names) continue;
        for (const json& name : *names)
            if (auto text = platform::jsonString(name)) result.push_back(std::move(*text));
    }
    return result;
}
