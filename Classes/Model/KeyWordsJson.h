#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The hot search keywords: one array of {"lan", "mangas"}, comic names per language. Never throws.
class KeyWordsJson final {
public:
    // Invalid JSON, or a top level that is not an array, leaves the record empty and logs one line.
    explicit KeyWordsJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<KeyWordsJson> initWithData(const std::optional<std::string>& data);

    // The parsed array; nullptr when the parse failed.
    const nlohmann::json* keywordsSitesArray() const;

    // The names of the first entry for that language (entries that are not texts are skipped); nothing
    // when no entry has the language or its "mangas" is no array.
    std::optional<std::vector<std::string>> mangaNamesByLan(const std::string& lan) const;

private:
    nlohmann::json m_entries;
    bool m_parsed = false;
};
