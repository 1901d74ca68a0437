/*
 * Wraps nlohmann::json so that text from outside is read without exceptions. parseJson turns text
 * it cannot parse into nullopt, and jsonNestingWithin counts bracket depth in the raw text before
 * any parse. The typed readers look a member up through jsonMember and then apply the same type
 * check as the value readers, so a member and an array element are judged alike.
 */
#include "platform/foundation/Json.h"

#include <limits>

namespace platform {

using nlohmann::json;

std::optional<json> parseJson(std::string_view text) {
    json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Scans once and tracks only whether it is inside a string, so brackets inside strings do not
// count. For the text [{"a":"[["}] the depth reaches 2, so a maxDepth of 1 returns false at the
// "{".
bool jsonNestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\')
                ++i; // an escaped quote does not end the string
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth) return false;
        } else if (ch == ']' || ch == '}') {
            // Closing brackets only lower the count. The check runs on opening brackets, the only
            // place where depth grows.
            --depth;
        }
    }
    return true;
}

const json* jsonMember(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto& members = object.get_ref<const json::object_t&>();
    // The lookup needs a std::string key, so the view is copied once per call.
    auto it = members.find(std::string(key));
    return it == members.end() ? nullptr : &it->second;
}

std::optional<std::string> jsonString(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get_ref<const std::string&>();
}

std::optional<int64_t> jsonInt(const json& value) {
    // Signed integers are read directly. Unsigned ones take the branch below, because a value
    // above INT64_MAX would wrap in a signed read.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        // For example, 9223372036854775808 (2^63) is refused here, while 9223372036854775807
        // passes.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    return std::nullopt;
}

std::optional<double> jsonNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    // Integers are converted too, so 3 reads as 3.0. A very large integer may lose precision in
    // the double.
    return value.get<double>();
}

std::optional<std::string> jsonString(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    return m ? jsonString(*m) : std::nullopt;
}

std::optional<int64_t> jsonInt(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    return m ? jsonInt(*m) : std::nullopt;
}

std::optional<double> jsonNumber(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    return m ? jsonNumber(*m) : std::nullopt;
}

std::optional<bool> jsonBool(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

const json* jsonArray(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    return m && m->is_array() ? m : nullptr;
}

const json* jsonObject(const json& object, std::string_view key) {
    const json* m = jsonMember(object, key);
    return m && m->is_object() ? m : nullptr;
}

} // namespace platform
