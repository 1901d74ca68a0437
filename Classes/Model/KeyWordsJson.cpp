#include "Classes/Model/KeyWordsJson.h"

#include <cstdarg>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;

constexpr const char* kParseErrorLog = "keywords json initWithData error is= %@";

void logFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    platform::logv(format, args);
    va_end(args);
}

} // namespace

KeyWordsJson::KeyWordsJson(std::string_view data) {
    try {
        json parsed = json::parse(data);
        if (!parsed.is_array()) {
            logFormat(kParseErrorLog, "the document is not a JSON array");
            return;
        }
        m_entries = std::move(parsed);
        m_parsed = true;
    } catch (const json::exception& e) {
        logFormat(kParseErrorLog, e.what());
    }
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
        if (!names) return std::nullopt;
        std::vector<std::string> result;
        for (const json& name : *names)
            if (auto text = platform::jsonString(name)) result.push_back(std::move(*text));
        return result;
    }
    return std::nullopt;
}
