/*
 * Parses a website's tag document once, in the constructor, and answers every later query from the
 * kept object. Each accessor first checks m_parsed, so after a failed parse both lists read as
 * empty and every value as absent. The two tag arrays are looked up by key on each call, not
 * cached, so a count and an indexed read of one list see the same array.
 */
#include "Classes/Model/TagsJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "tags json initWithData error is= %@";

// A missing array counts as zero, so a failed parse or an absent key gives an empty list rather
// than an error.
int64_t countOf(const json* array) {
    return array ? static_cast<int64_t>(array->size()) : 0;
}

std::optional<std::string> valueAt(const json* array, int64_t index, const char* key) {
    // Negative and past-the-end indexes give no value; with 3 recommends, index 3 or -1 returns
    // nothing. A null array has count 0, so this check also keeps it from being dereferenced.
    if (index < 0 || index >= countOf(array)) return std::nullopt;
    return platform::jsonString((*array)[static_cast<size_t>(index)], key);
}

} // namespace

TagsJson::TagsJson(std::string_view data) {
    // The record must be an object at top level; on failure nothing is stored and m_parsed stays
    // false.
    auto parsed = parseFeedDocument(data, FeedShape::Object, kParseErrorLog);
    if (!parsed) return;
    m_dic = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<TagsJson> TagsJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<TagsJson>(*data);
}

const json* TagsJson::dic() const {
    return m_parsed ? &m_dic : nullptr;
}
const json* TagsJson::recommendTagsArray() const {
    return m_parsed ? platform::jsonArray(m_dic, "recommends") : nullptr;
}
const json* TagsJson::allTagsArray() const {
    return m_parsed ? platform::jsonArray(m_dic, "allTags") : nullptr;
}

int64_t TagsJson::countOfRecommends() const {
    return countOf(recommendTagsArray());
}
int64_t TagsJson::countOfAllTags() const {
    return countOf(allTagsArray());
}

std::optional<std::string> TagsJson::tagNameOfRecommendsByIndex(int64_t index) const {
    return valueAt(recommendTagsArray(), index, "tagName");
}
std::optional<std::string> TagsJson::tagJLinkOfRecommendsByIndex(int64_t index) const {
    return valueAt(recommendTagsArray(), index, "tJLink");
}
std::optional<std::string> TagsJson::tagNameOfAlltagsByIndex(int64_t index) const {
    return valueAt(allTagsArray(), index, "tagName");
}
std::optional<std::string> TagsJson::tagJLinkOfAlltagsByIndex(int64_t index) const {
    return valueAt(allTagsArray(), index, "tJLink");
}
