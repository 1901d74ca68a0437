/*
 * Holds one comic's detail object, but only if it passes the byte cap, the parse and the
 * chapter-count cap. On any refusal the record stays unparsed, and every reader then answers
 * nullptr, nullopt, an empty set, zero or false. Chapter readers index into "chs" with bounds
 * checks, and top-level readers each read one string member.
 */
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "detail json initWithData error is= %@";

} // namespace

DetailJson::DetailJson(std::string_view data) {
    // The byte count is checked before any parsing.
    auto parsed = parseBoundedFeedDocument(data, FeedShape::Object, kParseErrorLog, kMaxDocumentBytes);
    if (!parsed) return;
    if (const auto* chapters = platform::jsonArray(*parsed, "chs");
        chapters && chapters->size() > kMaxChapters) {
        const std::string reason = "the document lists " + std::to_string(chapters->size()) +
                                   " chapters, more than " + std::to_string(kMaxChapters);
        platform::log(kParseErrorLog, reason.c_str());
        return;
    }
    // m_parsed becomes true only once both caps have passed.
    m_dic = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<DetailJson> DetailJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<DetailJson>(*data);
}

const json* DetailJson::dic() const {
    return m_parsed ? &m_dic : nullptr;
}
const json* DetailJson::chs() const {
    return m_parsed ? platform::jsonArray(m_dic, "chs") : nullptr;
}
const json* DetailJson::peopleReadList() const {
    return m_parsed ? platform::jsonArray(m_dic, "peopleRead") : nullptr;
}

int64_t DetailJson::countOfChs() const {
    const json* list = chs();
    return list ? static_cast<int64_t>(list->size()) : 0;
}

std::optional<std::string> DetailJson::chapterValue(int64_t index, const char* key) const {
    // countOfChs is 0 when "chs" is missing, so every index fails here. That check is what makes
    // dereferencing chs() on the next line sound.
    if (index < 0 || index >= countOfChs()) return std::nullopt;
    return platform::jsonString((*chs())[static_cast<size_t>(index)], key);
}

std::optional<std::string> DetailJson::chNameByChIndex(int64_t index) const {
    return chapterValue(index, "cName");
}
std::optional<std::string> DetailJson::cJLinkByChIndex(int64_t index) const {
    return chapterValue(index, "cJLink");
}
std::optional<std::string> DetailJson::cTitleByChIndex(int64_t index) const {
    return chapterValue(index, "cTitle");
}

std::set<std::string> DetailJson::chNames() const {
    std::set<std::string> names;
    // Names that are not strings are skipped, and the set folds duplicates into one entry.
    if (const json* list = chs()) {
        for (const json& chapter : *list)
            if (auto name = platform::jsonString(chapter, "cName")) names.insert(std::move(*name));
    }
    return names;
}

int64_t DetailJson::chapterJsonIndexByChName(const std::string& name) const {
    const json* list = chs();
    if (!list) return kNotFound;
    // A linear scan where the first match wins. The "not found" answer is INT64_MAX rather than
    // -1, so callers must compare against kNotFound.
    for (size_t i = 0; i < list->size(); ++i) {
        const json* chapterName = platform::jsonMember((*list)[i], "cName");
        if (chapterName && chapterName->is_string() && chapterName->get_ref<const std::string&>() == name)
            return static_cast<int64_t>(i);
    }
    return kNotFound;
}

std::optional<std::string> DetailJson::topValue(const char* key) const {
    return m_parsed ? platform::jsonString(m_dic, key) : std::nullopt;
}
std::optional<std::string> DetailJson::intro() const {
    return topValue("intro");
}
std::optional<std::string> DetailJson::author() const {
    return topValue("author");
}
std::optional<std::string> DetailJson::rate() const {
    return topValue("r");
}
std::optional<std::string> DetailJson::genres() const {
    return topValue("genres");
}
std::optional<std::string> DetailJson::cover() const {
    return topValue("cover");
}

bool DetailJson::isOn() const {
    const json* value = m_parsed ? platform::jsonMember(m_dic, "isOn") : nullptr;
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // The platform parser hands booleans out as numbers, so the number 1 counts as true too.
    return value->is_number() && value->get<double>() == 1.0;
}

// Entries are counted whatever their type.
int64_t DetailJson::peopleReadCount() const {
    const json* list = peopleReadList();
    return list ? static_cast<int64_t>(list->size()) : 0;
}
