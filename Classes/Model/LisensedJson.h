#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The take-down list: one array of {"country", "mangas"}, comic names that must not be offered in a
// region ("ALL": every region). Never throws.
class LisensedJson final {
public:
    // Invalid JSON, or a top level that is not an array, leaves the record empty and logs one line.
    explicit LisensedJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<LisensedJson> initWithData(const std::optional<std::string>& data);

    // The parsed array; nullptr when the parse failed.
    const nlohmann::json* lisenseArray() const;

    // In document order, the names of every entry whose "country" is the region code or "ALL"; entries
    // and names of the wrong type are skipped.
    std::vector<std::string> lisensedMangaNamesByCountry(const std::string& regionCode) const;

    static constexpr const char* kAllCountries = "ALL";

private:
    nlohmann::json m_entries;
    bool m_parsed = false;
};
