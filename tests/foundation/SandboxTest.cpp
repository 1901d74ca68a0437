#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/foundation/Sandbox.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using platform::Sandbox;

namespace {

// Sets (or unsets) an environment variable for the scope and restores it after.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_saved = old;
        set(value);
    }
    ~ScopedEnv() { set(m_saved); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_saved;
};

} // namespace

TEST(Sandbox, FoldersLieBelowHomeAndAreCreatedOnFirstUse) {
    TempHome home;
    EXPECT_EQ(Sandbox::home(), home.path());
    EXPECT_FALSE(fs::exists(home.path() / "Documents"));
    struct Case {
        fs::path (*get)();
        fs::path relative;
    } cases[] = {
        {&Sandbox::documents, "Documents"},
        {&Sandbox::applicationSupport, "Library/Application Support"},
        {&Sandbox::caches, "Library/Caches"},
        {&Sandbox::preferences, "Library/Preferences"},
        {&Sandbox::tmp, "tmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(), home.path() / c.relative);
        EXPECT_TRUE(fs::is_directory(home.path() / c.relative)) << c.relative;
    }
}

TEST(Sandbox, HomeComesFromCommandLineThenEnvironment) {
    TempHome home;
    ScopedEnv xdg("XDG_DATA_HOME", (home.path() / "xdg").string());
    ScopedEnv inkshelfHome("INKSHELF_HOME", std::nullopt);

    Sandbox::setHome({});
    EXPECT_EQ(Sandbox::home(), home.path() / "xdg" / "inkshelf");
    {
        ScopedEnv env("INKSHELF_HOME", (home.path() / "env").string());
        EXPECT_EQ(Sandbox::home(), home.path() / "env");

        std::string flagHome = (home.path() / "flag").string();
        char prog[] = "inkshelf", flag[] = "--home", other[] = "--verbose";
        char* argv[] = {prog, other, flag, flagHome.data(), nullptr};
        Sandbox::configure(4, argv);
        EXPECT_EQ(Sandbox::home(), home.path() / "flag");

        std::string joined = "--home=" + (home.path() / "joined").string();
        char* argv2[] = {prog, joined.data(), nullptr};
        Sandbox::configure(2, argv2);
        EXPECT_EQ(Sandbox::documents(), home.path() / "joined" / "Documents");
    }
    Sandbox::setHome({});
}

// The data folder's variable must name an absolute path; a relative one is no setting at all, not a
// folder below wherever the program happened to start.
TEST(Sandbox, ARelativeDataFolderIsIgnoredAsIfUnset) {
    TempHome home;
    Sandbox::setHome({});
    ScopedEnv inkshelfHome("INKSHELF_HOME", std::nullopt);
    ScopedEnv unixHome("HOME", home.path().string());
    const fs::path fallback = home.path() / ".local" / "share" / "inkshelf";
    for (const char* relative : {"data", "./data", "../data"}) {
        SCOPED_TRACE(relative);
        ScopedEnv xdg("XDG_DATA_HOME", std::string(relative));
        EXPECT_EQ(Sandbox::configuredHome(), std::optional<fs::path>(fallback));
        EXPECT_EQ(Sandbox::home(), fallback);
    }
    Sandbox::setHome({});
}

// Started without HOME (a service, `env -i`): the account's home from the user database, never a folder
// relative to wherever the program happened to start.
TEST(Sandbox, WithoutHomeTheAccountsHomeFromTheUserDatabaseIsUsed) {
    TempHome home;
    Sandbox::setHome({});
    ScopedEnv inkshelfHome("INKSHELF_HOME", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv unixHome("HOME", std::nullopt);
    struct passwd* account = ::getpwuid(::getuid());
    ASSERT_TRUE(account && account->pw_dir && *account->pw_dir) << "this account has no home to compare with";
    const fs::path expected = fs::path(account->pw_dir) / ".local" / "share" / "inkshelf";
    EXPECT_EQ(Sandbox::configuredHome(), std::optional<fs::path>(expected));

    Sandbox::setHome(home.path());
    EXPECT_EQ(Sandbox::configuredHome(), std::optional<fs::path>(home.path())) << "--home comes first";
    Sandbox::setHome({});
}
