#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Value.h"

namespace platform {

// The application's preferences: a dictionary of property-list values, loaded from disk on first use
// and written back whole by synchronize(). Safe to use from any thread.
class Preferences final {
public:
    static constexpr const char* kBundleIdentifier = "com.inkshelf.app";

    // The store kept at Library/Preferences/<bundle id>.plist in the sandbox.
    static Preferences& standard();
    // Forgets what standard() holds in memory; its next use reads the file again from the current
    // sandbox (a restart, for tests). Values not synchronised are dropped.
    static void resetStandard();

    // A store backed by the given file (empty path: the standard location, resolved on first use).
    explicit Preferences(std::filesystem::path file = {});

    std::optional<Value> objectForKey(const std::string& key);
    // Typed reads as the platform does them: a number or a text such as "YES" or "12" converts, a
    // missing or unconvertible value reads as NO / 0 / nothing.
    bool boolForKey(const std::string& key);
    int64_t integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);

    // Setting a null value removes the key.
    void setObject(const std::string& key, Value value);
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, std::string value);
    void removeObjectForKey(const std::string& key);

    // Writes the whole store as a binary property list, atomically.
    IoResult synchronize();

    std::filesystem::path filePath();

private:
    void loadLocked();
    void resetLocked();

    std::mutex m_mutex;
    std::filesystem::path m_configuredPath;
    std::filesystem::path m_path;
    bool m_loaded = false;
    Value::Dictionary m_values;
};

} // namespace platform
