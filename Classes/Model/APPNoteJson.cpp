/*
 * Parses the in-app notice from JSON bytes and reads its fields as optional strings. A failed
 * parse leaves m_parsed false, and every accessor checks it first, so a bad document reads as
 * empty instead of failing.
 */
#include "Classes/Model/APPNoteJson.h"

#include <algorithm>
#include <cctype>

#include "Classes/Model/FeedDocument.h"

namespace {

constexpr const char* kParseErrorLog = "tags json initWithData error is= %@";

} // namespace

APPNoteJson::APPNoteJson(std::string_view data) {
    auto parsed = parseFeedDocument(data, FeedShape::Object, kParseErrorLog);
    if (!parsed) return;
    m_dic = std::move(*parsed);
    m_parsed = true;
}

std::shared_ptr<APPNoteJson> APPNoteJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<APPNoteJson>(*data);
}

const nlohmann::json* APPNoteJson::dic() const {
    return m_parsed ? &m_dic : nullptr;
}

std::optional<std::string> APPNoteJson::text(const char* key) const {
    if (!m_parsed) return std::nullopt;
    auto it = m_dic.find(key);
    // A field that is missing or is no string (a number, say) reads as absent.
    if (it == m_dic.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> APPNoteJson::noteId() const {
    return text("noteId");
}

std::optional<std::string> APPNoteJson::noteTitle() const {
    return text("noteTitle");
}

std::optional<std::string> APPNoteJson::noteMessage() const {
    return text("noteMessage");
}

bool APPNoteJson::isValid() const {
    auto valid = text("noteIsValid");
    if (!valid) return false;
    std::string lower = *valid;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Yes" and "YES" both pass; any other text, and a missing field, count as invalid.
    return lower == "yes";
}
