/*
 * Looks a setting up by name. A non-empty environment variable wins over a non-empty stored
 * preference, and an empty value in either place counts as absent.
 */
#include "platform/services/ServiceSettings.h"

#include <cstdlib>

#include "platform/foundation/Preferences.h"

namespace platform {

std::optional<std::string> ServiceSettings::value(const std::string& name) {
    if (const char* env = std::getenv(name.c_str()); env && *env) return std::string(env);
    auto stored = Preferences::standard().stringForKey(name);
    if (stored && !stored->empty()) return stored;
    return std::nullopt;
}

} // namespace platform
