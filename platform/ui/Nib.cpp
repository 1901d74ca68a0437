#include "platform/ui/Nib.h"

#include <map>
#include <mutex>

#include "platform/foundation/Log.h"

namespace platform::ui {

namespace {
std::mutex g_mutex;
std::map<std::string, Nib::Factory>& nibs() {
    static std::map<std::string, Nib::Factory> n;
    return n;
}
} // namespace

void Nib::registerNib(const std::string& name, Factory factory) {
    std::lock_guard lock(g_mutex);
    nibs()[name] = std::move(factory);
}

bool Nib::exists(const std::string& name) {
    std::lock_guard lock(g_mutex);
    return nibs().count(name) > 0;
}

std::shared_ptr<View> Nib::instantiate(const std::string& name) {
    Factory f;
    {
        std::lock_guard lock(g_mutex);
        if (auto it = nibs().find(name); it != nibs().end()) f = it->second;
    }
    if (!f) {
        platform::log("Could not load NIB in bundle with name '%s'", name.c_str());
        return nullptr;
    }
    return f();
}

void Nib::clearRegistry() {
    std::lock_guard lock(g_mutex);
    nibs().clear();
}

} // namespace platform::ui
