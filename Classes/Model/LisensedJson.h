#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The take-down list: an array of {"country", "mangas"} naming the comics that must not be shown in a
// region ("ALL" for every region). Never throws.
class LisensedJson final {
public:
    // No record for absent bytes; invalid JSON logs one line and leaves the list empty.
    static std::shared_ptr<LisensedJson> initWithData(const std::optional<std::string>& data);
    explicit LisensedJson(std::string_view data);

    // The "mangas" of every entry of that region or of "ALL", in document order.
    std::vector<std::string> lisensedMangaNamesByCountry(const std::string& regionCode) const;

private:
    nlohmann::json m_lisenseArray;
};
