/*
 * Wraps one feed page parsed as a JSON object. It keeps the whole object plus a separate "mangas"
 * array that setMangaCovers may replace. Every index reader goes through entry, which
 * bounds-checks against that current array, and then reads a single member; values of the wrong
 * type read as absent. dic and nextPageJLink answer only after a successful parse.
 */
#include "Classes/Model/CoverPageJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "cover page json initWithData error is= %@";

} // namespace

CoverPageJson::CoverPageJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Object, kParseErrorLog);
    if (!parsed) return;
    m_dic = std::move(*parsed);
    m_parsed = true;
    // The array is copied, so later setMangaCovers calls leave m_dic untouched. Without a "mangas"
    // array, m_mangaCovers stays JSON null and mangaCovers gives nullptr.
    if (const json* covers = platform::jsonArray(m_dic, "mangas")) m_mangaCovers = *covers;
}

std::shared_ptr<CoverPageJson> CoverPageJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<CoverPageJson>(*data);
}

const json* CoverPageJson::dic() const {
    return m_parsed ? &m_dic : nullptr;
}

const json* CoverPageJson::mangaCovers() const {
    // A non-array value passed to setMangaCovers also reads as no covers.
    return m_mangaCovers.is_array() ? &m_mangaCovers : nullptr;
}

void CoverPageJson::setMangaCovers(json covers) {
    m_mangaCovers = std::move(covers);
}

int64_t CoverPageJson::countOfMangaCovers() const {
    const json* covers = mangaCovers();
    return covers ? static_cast<int64_t>(covers->size()) : 0;
}

const json* CoverPageJson::entry(int64_t index) const {
    // With 3 covers, indexes 0 to 2 resolve; -1 and 3 give nullptr.
    if (index < 0 || index >= countOfMangaCovers()) return nullptr;
    return &m_mangaCovers[static_cast<size_t>(index)];
}

std::optional<std::string> CoverPageJson::entryValue(int64_t index, const char* key) const {
    const json* comic = entry(index);
    return comic ? platform::jsonString(*comic, key) : std::nullopt;
}

std::optional<std::string> CoverPageJson::mangaNameByIndex(int64_t index) const {
    return entryValue(index, "name");
}
std::optional<std::string> CoverPageJson::coverUrlByIndex(int64_t index) const {
    return entryValue(index, "cover");
}
std::optional<std::string> CoverPageJson::latestChByIndex(int64_t index) const {
    return entryValue(index, "latest");
}
std::optional<std::string> CoverPageJson::JLinkByIndex(int64_t index) const {
    return entryValue(index, "mJLink");
}

std::optional<bool> CoverPageJson::isOnByIndex(int64_t index) const {
    const json* comic = entry(index);
    const json* value = comic ? platform::jsonMember(*comic, "isOn") : nullptr;
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Any nonzero number counts as true, so 2 reads as true here.
    if (value->is_number()) return value->get<double>() != 0;
    return std::nullopt;
}

std::optional<std::string> CoverPageJson::nextPageJLink() const {
    return m_parsed ? platform::jsonString(m_dic, "nextLink") : std::nullopt;
}
