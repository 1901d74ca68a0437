#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The hosts that serve the remote configuration documents.
enum class ConfigMirror {
    Main,     // the usual documents and the alternate one
    Fallback, // asked after the main documents failed twice
    China,    // used in the mainland-China region
};

// Where each configuration host lives: a base link ("http://host:port", no trailing slash) below which
// the documents lie by file name. Resolved per host from, in order: the value set in this process (the
// app's command line, tests), the variable INKSHELF_CONFIG_BASE_MAIN / _FALLBACK / _CN, the variable
// INKSHELF_CONFIG_BASE for every host, and the sample feed server's default address. Thread-safe.
class MirrorSettings final {
public:
    MirrorSettings() = delete;

    static constexpr const char* kBaseVariable = "INKSHELF_CONFIG_BASE";
    static constexpr const char* kMainVariable = "INKSHELF_CONFIG_BASE_MAIN";
    static constexpr const char* kFallbackVariable = "INKSHELF_CONFIG_BASE_FALLBACK";
    static constexpr const char* kChinaVariable = "INKSHELF_CONFIG_BASE_CN";
    // The sample feed server's address when it runs on its default port.
    static constexpr const char* kDefaultBase = "http://127.0.0.1:8080";

    static std::string baseUrl(ConfigMirror mirror);
    // The base link, "/" and the file name.
    static std::string link(ConfigMirror mirror, std::string_view file);

    // nullopt goes back to the variables and the default.
    static void setBaseUrl(ConfigMirror mirror, std::optional<std::string> base);
    static void setAllBaseUrls(std::optional<std::string> base);
};

} // namespace platform
