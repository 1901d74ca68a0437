#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A website's comic index (the full index and each daily update feed): one array of comic rows.
// Never throws: wrong shapes and wrong-typed values read as absent.
class IndexItemJson final {
public:
    // Invalid JSON, or a top level that is not an array, leaves the record empty and logs one line.
    explicit IndexItemJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<IndexItemJson> initWithData(const std::optional<std::string>& data);

    // The parsed array of rows; nullptr when the parse failed.
    const nlohmann::json* indexItems() const;
    const nlohmann::json* mangaItems() const { return indexItems(); }

    uint64_t countOfIndexItems() const;
    std::optional<std::string> mangaNameByIndex(int64_t index) const;
    std::optional<std::string> authorByIndex(int64_t index) const;
    std::optional<std::string> coverUrlByIndex(int64_t index) const;
    std::optional<std::string> latestChByIndex(int64_t index) const;
    std::optional<std::string> mangaJLinkByIndex(int64_t index) const;
    std::optional<std::string> rateByIndex(int64_t index) const;
    std::optional<std::string> genresByIndex(int64_t index) const;
    // The integer value of "rn" when it is a string; 0 otherwise and out of range.
    int64_t rateCountByIndex(int64_t index) const;
    // "isOn" as given (nothing when missing); YES out of range.
    std::optional<bool> isOnByIndex(int64_t index) const;
    // "latest" of the first row named exactly so.
    std::optional<std::string> latestChByComicName(const std::string& name) const;

private:
    const nlohmann::json* row(int64_t index) const;
    std::optional<std::string> rowValue(int64_t index, const char* key) const;

    nlohmann::json m_items;
    bool m_parsed = false;
};
