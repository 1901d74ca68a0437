#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Checked access to JSON documents from outside. Nothing here throws: text that is not JSON parses
// to nothing, and a member of the wrong type reads as absent.
std::optional<nlohmann::json> parseJson(std::string_view text);

// Nesting no document of ours comes near. Parsing is not recursive, but copying, printing or converting
// a document is, once per level on the caller's stack: readers that do refuse deeper ones first.
inline constexpr int kMaxJsonDepth = 512;
// Why such a document is refused, for the reader's log line.
inline constexpr const char* kJsonTooDeep = "the document nests deeper than 512 levels";

// Whether the arrays and objects of `text` nest at most `maxDepth` deep, counted from the brackets
// outside strings (exact for JSON; text that is not JSON fails when parsed anyway).
bool jsonNestingWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// The member `key` of an object; nullptr when `object` is no object or has no such member.
const nlohmann::json* jsonMember(const nlohmann::json& object, std::string_view key);

// Typed members: absent when missing or of another type.
std::optional<std::string> jsonString(const nlohmann::json& object, std::string_view key);
// Whole numbers only (a fraction or a number beyond int64 is absent).
std::optional<int64_t> jsonInt(const nlohmann::json& object, std::string_view key);
// Any number.
std::optional<double> jsonNumber(const nlohmann::json& object, std::string_view key);
std::optional<bool> jsonBool(const nlohmann::json& object, std::string_view key);
const nlohmann::json* jsonArray(const nlohmann::json& object, std::string_view key);
const nlohmann::json* jsonObject(const nlohmann::json& object, std::string_view key);

// The same reads on a value itself (array elements).
std::optional<std::string> jsonString(const nlohmann::json& value);
std::optional<int64_t> jsonInt(const nlohmann::json& value);
std::optional<double> jsonNumber(const nlohmann::json& value);

} // namespace platform
