/*
 * Parses the hot search keywords once at construction and answers per-language name lookups from
 * the stored array. The parsed array is kept and m_parsed is set only when parseFeedDocument
 * returns one, so every reader checks m_parsed first, and an unparsed record answers nullptr or
 * nothing.
 */
#include "Classes/Model/KeyWordsJson.h"
#include "Classes/Model/FeedDocument.h"

#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "keywords json initWithData error is= %@";

} // namespace

KeyWordsJson::KeyWordsJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Array, kParseErrorLog);
    if (!parsed) return;
    m_entries = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<KeyWordsJson> KeyWordsJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<KeyWordsJson>(*data);
}

const json* KeyWordsJson::keywordsSitesArray() const {
    return m_parsed ? &m_entries : nullptr;
}

std::optional<std::vector<std::string>> KeyWordsJson::mangaNamesByLan(const std::string& lan) const {
    if (!m_parsed) return std::nullopt;
    for (const json& entry : m_entries) {
        if (platform::jsonString(entry, "lan") != lan) continue;
        const json* names = platform::jsonArray(entry, "mangas");
        // The first entry for the language decides: if that entry has no "mangas" array, the
        // result is nothing, and later entries for the same language are never read.
        if (!names) return std::nullopt;
        std::vector<std::string> result;
        for (const json& name : *names)
            if (auto text = platform::jsonString(name)) result.push_back(std::move(*text));
        return result;
    }
    return std::nullopt;
}
