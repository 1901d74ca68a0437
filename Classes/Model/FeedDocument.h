#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

enum class FeedShape { Array, Object };

// Parses one feed document. When it is not JSON of the expected top-level shape, logs `errorLog`
// (a format with one "%@": the reason) and gives nothing; it never throws.
std::optional<nlohmann::json> parseFeedDocument(std::string_view data, FeedShape shape, const char* errorLog);

// As parseFeedDocument, for documents with a size no real one reaches: more than maxBytes is refused
// before parsing, with `errorLog` naming the size.
std::optional<nlohmann::json> parseBoundedFeedDocument(std::string_view data, FeedShape shape,
                                                       const char* errorLog, size_t maxBytes);
