/*
 * Works out the application's home folder and the fixed sub-folders below it. An explicit path
 * from setHome or configure is kept in a mutex-guarded static. When that is empty, home() walks
 * the environment chain and falls back to ".inkshelf" made absolute. Every getter passes its
 * result through ensured(), so the folder exists on return when it can be created. Because each
 * sub-folder getter calls home() again, a later setHome moves all of them.
 */
#include "platform/foundation/Sandbox.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/foundation/Log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Function-local statics are built on first use, so they work even when called during another
// translation unit's static initialisation.
std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}

// Empty means "no explicit home"; read and written only under homeMutex().
fs::path& explicitHome() {
    static fs::path p;
    return p;
}

// The account's home directory from the user database, for a process started without HOME.
std::optional<fs::path> accountHome() {
    // sysconf gives -1 when the system sets no limit; the fixed size is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A lookup error and "no entry for this uid" (found left null) both give nothing.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
    return fs::path(found->pw_dir);
}

std::optional<fs::path> environmentHome() {
    auto nonEmpty = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    // Each source is tried only when the one before names nothing; nonEmpty treats an empty
    // variable as unset.
    if (const char* h = nonEmpty("INKSHELF_HOME")) return fs::path(h);
    // The XDG rules take only an absolute path there and ignore any other.
    if (const char* x = nonEmpty("XDG_DATA_HOME"); x && fs::path(x).is_absolute())
        return fs::path(x) / "inkshelf";
    if (const char* h = nonEmpty("HOME")) return fs::path(h) / ".local" / "share" / "inkshelf";
    if (auto h = accountHome()) return *h / ".local" / "share" / "inkshelf";
    return std::nullopt;
}

// A creation failure is only logged: the caller still gets the path and meets the error on first
// use. An existing folder is not an error.
fs::path ensured(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) log("Sandbox: cannot create folder %s: %s", p.c_str(), ec.message().c_str());
    return p;
}

} // namespace

void Sandbox::setHome(const fs::path& home) {
    std::lock_guard lock(homeMutex());
    // Made absolute at once, so a later change of working folder does not move the home.
    explicitHome() = home.empty() ? fs::path() : fs::absolute(home);
}

fs::path Sandbox::home() {
    fs::path h;
    {
        std::lock_guard lock(homeMutex());
        // Only the copy is taken under the lock; the environment lookup runs outside it.
        h = explicitHome();
    }
    if (h.empty()) {
        std::error_code ec;
        // No home at all (a bare service environment): beside the working folder rather than in "/".
        fs::path env = environmentHome().value_or(fs::path(".inkshelf"));
        // When the path cannot be made absolute, the relative one is used as it stands.
        h = fs::absolute(env, ec);
        if (ec) h = env;
    }
    return ensured(h);
}

std::optional<fs::path> Sandbox::configuredHome() {
    {
        std::lock_guard lock(homeMutex());
        // Unlike home(), nothing is created here and there is no ".inkshelf" fallback.
        if (!explicitHome().empty()) return explicitHome();
    }
    auto env = environmentHome();
    if (!env) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(*env, ec);
    return ec ? *env : absolute;
}

fs::path Sandbox::documents() {
    return ensured(home() / "Documents");
}
fs::path Sandbox::applicationSupport() {
    return ensured(home() / "Library" / "Application Support");
}
fs::path Sandbox::caches() {
    return ensured(home() / "Library" / "Caches");
}
fs::path Sandbox::preferences() {
    return ensured(home() / "Library" / "Preferences");
}
fs::path Sandbox::tmp() {
    return ensured(home() / "tmp");
}

void Sandbox::configure(int argc, char** argv) {
    constexpr std::string_view kFlag = "--home";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A trailing "--home" with no value after it is ignored.
        if (arg == kFlag && i + 1 < argc) {
            setHome(argv[i + 1]);
            ++i;
        } else if (arg.starts_with("--home=")) {
            // The value starts after "--home=". So "--home=" alone passes an empty path, which
            // clears an earlier setting.
            setHome(fs::path(std::string(arg.substr(kFlag.size() + 1))));
        }
    }
}

} // namespace platform
