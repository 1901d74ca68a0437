#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A website's tag list: an object with "recommends" (the home page's first tabs) and "allTags", each an
// array of {"tagName", "tJLink"}. Never throws.
class TagsJson final {
public:
    // Invalid JSON, or a top level that is not an object, leaves the record empty and logs one line.
    explicit TagsJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<TagsJson> initWithData(const std::optional<std::string>& data);

    // The parsed object; nullptr when the parse failed.
    const nlohmann::json* dic() const;
    // nullptr when missing or not arrays.
    const nlohmann::json* recommendTagsArray() const;
    const nlohmann::json* allTagsArray() const;

    int64_t countOfRecommends() const;
    int64_t countOfAllTags() const;
    std::optional<std::string> tagNameOfRecommendsByIndex(int64_t index) const;
    std::optional<std::string> tagJLinkOfRecommendsByIndex(int64_t index) const;
    std::optional<std::string> tagNameOfAlltagsByIndex(int64_t index) const;
    std::optional<std::string> tagJLinkOfAlltagsByIndex(int64_t index) const;

private:
    nlohmann::json m_dic;
    bool m_parsed = false;
};
