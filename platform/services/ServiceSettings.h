#pragma once

#include <optional>
#include <string>

namespace platform {

// Account identifiers and keys of the outside services. They are never built into the code: each is
// read from the environment variable of its name, else from the preference of the same name, so an
// operator sets them per installation and they stay out of source control. Safe from any thread.
class ServiceSettings final {
public:
    ServiceSettings() = delete;

    // The value, or nothing when neither source holds a non-empty one.
    static std::optional<std::string> value(const std::string& name);
};

} // namespace platform
