#pragma once

#include <string>

#include "platform/services/ServiceSettings.h"

// The one address the application's mails go to (feedback from More, comic and page reports): the
// service setting, else the built-in address.
struct SupportAddress {
    static constexpr const char* kSetting = "INKSHELF_SUPPORT_ADDRESS";
    static constexpr const char* kDefault = "support@inkshelf.invalid";
    static std::string value() { return platform::ServiceSettings::value(kSetting).value_or(kDefault); }
};
