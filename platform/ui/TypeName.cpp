/*
 * Turns a type_info into a demangled name, falls back to the raw name if demangling fails, and
 * strips the platform::ui:: prefix.
 */
#include "platform/ui/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace platform::ui {

std::string typeNameOf(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'd buffer, so it is released with std::free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string s = status == 0 && name ? name.get() : type.name();
    static const std::string prefix = "platform::ui::";
    if (s.starts_with(prefix)) s.erase(0, prefix.size());
    return s;
}

} // namespace platform::ui
