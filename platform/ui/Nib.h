#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class View;

// The nib stand-in: a named factory of a view (a cell, a header) whose layout the system's code writes.
class Nib final {
public:
    using Factory = std::function<std::shared_ptr<View>()>;

    static void registerNib(const std::string& name, Factory factory);
    static bool exists(const std::string& name);
    // The nib's first object, new each time; null for an unknown name.
    static std::shared_ptr<View> instantiate(const std::string& name);
    static void clearRegistry();
};

} // namespace platform::ui
