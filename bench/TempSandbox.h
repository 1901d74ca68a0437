/*
 * Gives a benchmark run its own temporary home: the constructor makes a unique folder and sets it
 * as the sandbox home, and the destructor clears the home setting and deletes the folder.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/foundation/Sandbox.h"

// A fresh home folder for one benchmark run, removed afterwards.
class TempSandbox {
public:
    TempSandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "inkshelf-bench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the folder it
        // created.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary home");
        m_path = pattern;
        platform::Sandbox::setHome(m_path);
    }
    ~TempSandbox() {
        platform::Sandbox::setHome({});
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempSandbox(const TempSandbox&) = delete;
    TempSandbox& operator=(const TempSandbox&) = delete;

private:
    std::filesystem::path m_path;
};
