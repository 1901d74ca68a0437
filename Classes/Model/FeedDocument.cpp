/*
 * Turns feed bytes into a JSON value of the expected top-level shape, or gives nothing after
 * logging one line with the reason. The bounded variant checks the byte count first and then
 * defers to the plain one.
 */
#include "Classes/Model/FeedDocument.h"

#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

std::optional<nlohmann::json> parseFeedDocument(std::string_view data, FeedShape shape,
                                                const char* errorLog) {
    // Documents that nest too deep are rejected before the parser runs.
    if (!platform::jsonNestingWithin(data)) {
        platform::log(errorLog, platform::kJsonTooDeep);
        return std::nullopt;
    }
    try {
        nlohmann::json parsed = nlohmann::json::parse(data);
        // For FeedShape::Object, a top-level "[]" parses but is refused here.
        const bool fits = shape == FeedShape::Array ? parsed.is_array() : parsed.is_object();
        if (!fits) {
            platform::log(errorLog, shape == FeedShape::Array ? "the document is not a JSON array"
                                                              : "the document is not a JSON object");
            return std::nullopt;
        }
        return parsed;
    } catch (const nlohmann::json::exception& e) {
        platform::log(errorLog, e.what());
        return std::nullopt;
    }
}

std::optional<nlohmann::json> parseBoundedFeedDocument(std::string_view data, FeedShape shape,
                                                       const char* errorLog, size_t maxBytes) {
    // With DetailJson's 16 << 20, a document of 16,777,217 bytes is refused without being parsed.
    if (data.size() > maxBytes) {
        const std::string reason = "the document has " + std::to_string(data.size()) + " bytes, more than " +
                                   std::to_string(maxBytes);
        platform::log(errorLog, reason.c_str());
        return std::nullopt;
    }
    return parseFeedDocument(data, shape, errorLog);
}
