/*
 * Parses the recommended topics once and serves them to a sectioned list: an index path's section
 * picks a topic, and its row picks a comic in that topic's "mangas" array. Every index lookup goes
 * through topic, which bounds the index by countOfCats, so an out-of-range index or an unparsed
 * record yields nullptr or nothing. The per-comic getters each read one field of a comic object.
 */
#include "Classes/Model/RecommendCatJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cstdarg>
#include <limits>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

// The topics share the tag feed page's log line.
constexpr const char* kParseErrorLog = "cover page json initWithData error is= %@";

} // namespace

RecommendCatJson::RecommendCatJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Array, kParseErrorLog);
    if (!parsed) return;
    m_cats = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<RecommendCatJson> RecommendCatJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<RecommendCatJson>(*data);
}

const json* RecommendCatJson::cats() const {
    return m_parsed ? &m_cats : nullptr;
}

int32_t RecommendCatJson::countOfCats() const {
    if (!m_parsed) return 0;
    // The size is capped at the int32_t maximum so the count fits the int32_t indices the sections
    // use; a larger size would otherwise wrap on the cast.
    constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(m_cats.size() < kMax ? m_cats.size() : kMax);
}

const json* RecommendCatJson::topic(int32_t index) const {
    // An unparsed record counts 0, so every index is out of range; with 3 topics, for example,
    // index 3 or -1 gives nullptr.
    if (index < 0 || index >= countOfCats()) return nullptr;
    return &m_cats[static_cast<size_t>(index)];
}

const json* RecommendCatJson::coversArray(int32_t index) const {
    const json* cat = topic(index);
    return cat ? platform::jsonArray(*cat, "mangas") : nullptr;
}

std::optional<std::string> RecommendCatJson::catName(int32_t index) const {
    const json* cat = topic(index);
    return cat ? platform::jsonString(*cat, "catName") : std::nullopt;
}

const json* RecommendCatJson::coverDic(const platform::ui::IndexPath& indexPath) const {
    const json* covers = coversArray(indexPath.section);
    // The row is checked against this topic's own "mangas" size; a topic without that array gives
    // nullptr.
    if (!covers || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= covers->size()) return nullptr;
    return &(*covers)[static_cast<size_t>(indexPath.row)];
}

std::optional<std::string> RecommendCatJson::mangaName(const json& comic) const {
    return platform::jsonString(comic, "name");
}
std::optional<std::string> RecommendCatJson::coverUrl(const json& comic) const {
    return platform::jsonString(comic, "cover");
}
std::optional<std::string> RecommendCatJson::latestCh(const json& comic) const {
    return platform::jsonString(comic, "latest");
}
std::optional<std::string> RecommendCatJson::JLink(const json& comic) const {
    return platform::jsonString(comic, "mJLink");
}
std::optional<std::string> RecommendCatJson::website(const json& comic) const {
    return platform::jsonString(comic, "site");
}

bool RecommendCatJson::isOn(const json& comic) const {
    const json* value = platform::jsonMember(comic, "isOn");
    // A missing "isOn" counts as on, and so does any value that is neither boolean nor number,
    // such as a string.
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    // Booleans reach the platform's users as numbers: only one equal to 0 means false.
    if (value->is_number()) return value->get<double>() != 0;
    return true;
}
