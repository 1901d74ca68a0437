#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/foundation/Preferences.h"
#include "platform/foundation/Sandbox.h"

// A fresh, empty application home for one test: set as the sandbox home with a fresh preferences
// store on construction; on destruction the folder is removed and the home goes back to the
// environment's choice.
class TempHome final {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "inkshelf-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary home");
        m_path = pattern;
        platform::Sandbox::setHome(m_path);
        platform::Preferences::resetStandard();
    }
    ~TempHome() {
        platform::Preferences::resetStandard();
        platform::Sandbox::setHome({});
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
