#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/ui/IndexPath.h"

// The recommended topics of a language: one array of {"catName", "mangas"}; a topic's comics may come
// from different websites of the language ("site"). Never throws.
class RecommendCatJson final {
public:
    // Invalid JSON, or a top level that is not an array, leaves the record empty and logs one line.
    explicit RecommendCatJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<RecommendCatJson> initWithData(const std::optional<std::string>& data);

    // The parsed array of topics; nullptr when the parse failed.
    const nlohmann::json* cats() const;

    int32_t countOfCats() const;
    // The topic's "mangas" array; nullptr out of range or when it has none.
    const nlohmann::json* coversArray(int32_t index) const;
    std::optional<std::string> catName(int32_t index) const;
    // The comic object at the row of the topic numbered by the section; nullptr when either is out of range.
    const nlohmann::json* coverDic(const platform::ui::IndexPath& indexPath) const;

    // Values of one comic object.
    std::optional<std::string> mangaName(const nlohmann::json& comic) const;
    std::optional<std::string> coverUrl(const nlohmann::json& comic) const;
    std::optional<std::string> latestCh(const nlohmann::json& comic) const;
    std::optional<std::string> JLink(const nlohmann::json& comic) const;
    std::optional<std::string> website(const nlohmann::json& comic) const;
    // NO only when "isOn" is false (or the number 0); a missing flag is YES.
    bool isOn(const nlohmann::json& comic) const;

private:
    const nlohmann::json* topic(int32_t index) const;

    nlohmann::json m_cats;
    bool m_parsed = false;
};
