#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The in-app notice: one JSON object with "noteId", "noteTitle", "noteMessage" and "noteIsValid".
// Never throws.
class APPNoteJson final {
public:
    // Bytes that are no JSON object leave the record empty and log one line with the parser's reason.
    explicit APPNoteJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<APPNoteJson> initWithData(const std::optional<std::string>& data);

    // The parsed object; nullptr when the parse failed.
    const nlohmann::json* dic() const;

    std::optional<std::string> noteId() const;
    std::optional<std::string> noteTitle() const;
    std::optional<std::string> noteMessage() const;
    // "noteIsValid" lower-cased is "yes".
    bool isValid() const;

private:
    std::optional<std::string> text(const char* key) const;

    nlohmann::json m_dic;
    bool m_parsed = false;
};
