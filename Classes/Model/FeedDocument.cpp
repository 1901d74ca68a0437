#include "Classes/Model/FeedDocument.h"

#include "platform/foundation/Log.h"

std::optional<nlohmann::json> parseFeedDocument(std::string_view data, FeedShape shape,
                                                const char* errorLog) {
    try {
        nlohmann::json parsed = nlohmann::json::parse(data);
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
