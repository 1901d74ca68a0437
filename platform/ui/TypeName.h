#pragma once

#include <string>
#include <typeinfo>

namespace platform::ui {

// The readable class name of a dynamic type, without this layer's namespace: "Label", "SearchViewController".
std::string typeNameOf(const std::type_info& type);

} // namespace platform::ui
