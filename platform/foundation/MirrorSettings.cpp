/*
 * Resolves the base link of each configuration host. A value set in this process wins, then the
 * host's own variable, then the shared variable, and finally the default address. Set values live
 * in a mutex-guarded array indexed by the enum. Trailing slashes are stripped from set and
 * variable values, so link joins base and file with one "/".
 */
#include "platform/foundation/MirrorSettings.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
// One slot per ConfigMirror value, indexed by slot(); nullopt means nothing has been set.
std::array<std::optional<std::string>, 3> g_bases;

size_t slot(ConfigMirror mirror) {
    return static_cast<size_t>(mirror);
}

const char* variableFor(ConfigMirror mirror) {
    switch (mirror) {
    case ConfigMirror::Main:
        return MirrorSettings::kMainVariable;
    case ConfigMirror::Fallback:
        return MirrorSettings::kFallbackVariable;
    case ConfigMirror::China:
        return MirrorSettings::kChinaVariable;
    }
    // Reached only for a value outside the enum, which then uses the shared variable.
    return MirrorSettings::kBaseVariable;
}

std::optional<std::string> environment(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string withoutTrailingSlashes(std::string base) {
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

std::string MirrorSettings::baseUrl(ConfigMirror mirror) {
    {
        std::lock_guard lock(g_mutex);
        if (const auto& set = g_bases[slot(mirror)]) return withoutTrailingSlashes(*set);
    }
    if (auto value = environment(variableFor(mirror))) return withoutTrailingSlashes(*value);
    if (auto value = environment(kBaseVariable)) return withoutTrailingSlashes(*value);
    return kDefaultBase;
}

std::string MirrorSettings::link(ConfigMirror mirror, std::string_view file) {
    std::string result = baseUrl(mirror);
    result += '/';
    result += file;
    return result;
}

void MirrorSettings::setBaseUrl(ConfigMirror mirror, std::optional<std::string> base) {
    std::lock_guard lock(g_mutex);
    g_bases[slot(mirror)] = std::move(base);
}

void MirrorSettings::setAllBaseUrls(std::optional<std::string> base) {
    std::lock_guard lock(g_mutex);
    // Copies the same value into every slot; nullopt clears them all.
    for (auto& b : g_bases)
        b = base;
}

} // namespace platform
