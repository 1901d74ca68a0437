/*
 * Checks the shared preferences store under a temporary home. Values written with the setters come
 * back after resetStandard() only once synchronize() has saved them. A file that is not a valid
 * dictionary property list is moved aside to a ".damaged" name, with numbered names for later
 * damage, and is never written over. The typed getters convert stored values by a fixed table, and
 * threads that set and synchronize at the same time lose no keys. Each test makes a TempHome
 * before calling Preferences::standard(), and resetStandard() drops the shared instance so the
 * next standard() loads from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The path the shared store is expected to use: the first test checks filePath() against it, and
// the second plants bad bytes there.
fs::path standardFile() {
    return Sandbox::preferences() / "com.inkshelf.app.plist";
}

} // namespace

TEST(Preferences, SurvivesARestartOnlyAfterSynchronize) {
    TempHome home;
    Preferences& prefs = Preferences::standard();
    EXPECT_EQ(prefs.objectForKey("appNoteIds"), std::nullopt); // a missing file starts empty

    prefs.setObject("appNoteIds", Value::Array{"n1", "n2"});
    prefs.setBool("download_overall_paused", true);
    // This value lies outside the 32-bit range, so reading it back after the reload shows the full
    // 64 bits were kept.
    prefs.setInteger("big", -9000000000LL);
    prefs.setDouble("brightness", 0.75);
    prefs.setString("language", "日本語");
    prefs.setObject("lastCheck", Date(818899200.5));
    prefs.setString("removed", "x");
    // The store must drop the key itself, not just its value: after the reload, "removed" must
    // read as missing.
    prefs.removeObjectForKey("removed");
    ASSERT_TRUE(prefs.synchronize());
    EXPECT_EQ(prefs.filePath(), standardFile());

    // This value is set after the last synchronize(), so resetStandard() discards it; the reloaded
    // store must not see "unsaved".
    prefs.setString("unsaved", "lost on restart");
    Preferences::resetStandard();

    Preferences& again = Preferences::standard();
    EXPECT_EQ(again.objectForKey("appNoteIds"), Value(Value::Array{"n1", "n2"}));
    EXPECT_TRUE(again.boolForKey("download_overall_paused"));
    EXPECT_EQ(again.integerForKey("big"), -9000000000LL);
    EXPECT_EQ(again.doubleForKey("brightness"), 0.75);
    EXPECT_EQ(again.stringForKey("language"), "日本語");
    // Compared within 1e-6 because a date is kept as a double count of seconds.
    EXPECT_NEAR(again.objectForKey("lastCheck")->asDate()->timeIntervalSinceReferenceDate(), 818899200.5,
                1e-6);
    EXPECT_EQ(again.objectForKey("removed"), std::nullopt);
    EXPECT_EQ(again.objectForKey("unsaved"), std::nullopt);
}

TEST(Preferences, DamagedFileIsKeptAsideAndNeverOverwritten) {
    TempHome home;
    fs::path file = standardFile();
    fs::path aside = file.string() + ".damaged";
    // The bytes begin with the binary magic, but what follows does not parse.
    ASSERT_TRUE(writeFileAtomically(file, "bplist00 but then garbage"));

    Preferences& prefs = Preferences::standard();
    EXPECT_EQ(prefs.objectForKey("anything"), std::nullopt);
    EXPECT_EQ(readFile(aside), "bplist00 but then garbage");
    // Loading moved the bad file aside, leaving nothing at the standard path.
    EXPECT_FALSE(fs::exists(file));

    prefs.setInteger("k", 1);
    ASSERT_TRUE(prefs.synchronize());
    // synchronize() writes a new file at the standard path, and the copy set aside stays as it
    // was.
    EXPECT_EQ(readFile(aside), "bplist00 but then garbage");

    // A second damage keeps the first copy too; a valid plist that is no dictionary is damage as well.
    ASSERT_TRUE(writeFileAtomically(file, binaryPropertyList(Value(Value::Array{1}))));
    Preferences::resetStandard();
    // The root here is an integer array, not a dictionary, so it counts as damage: "k", saved
    // earlier, is gone and reads as 0.
    EXPECT_EQ(Preferences::standard().integerForKey("k"), 0);
    EXPECT_EQ(readFile(aside), "bplist00 but then garbage");
    // ".damaged" is already taken, so the second damaged file goes to ".damaged.1".
    EXPECT_TRUE(fs::exists(file.string() + ".damaged.1"));
}

TEST(Preferences, TypedReadsConvertAsThePlatformDoes) {
    TempHome home;
    Preferences& p = Preferences::standard();
    // Each row is a stored value and what the four typed getters must return for it. For example,
    // 2.5 truncates to the integer 2. " 12abc" yields its leading number 12. "YES" and "true" are
    // true but give integer 0. An oversized digit string clamps to INT64_MAX yet reads as 1e20 as
    // a double. Arrays and data give false, 0 and no string.
    struct Case {
        Value stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    } cases[] = {
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {42, true, 42, 42.0, "42"},
        {-1, true, -1, -1.0, "-1"},
        {2.5, true, 2, 2.5, "2.5"},
        {"YES", true, 0, 0.0, "YES"},
        {"NO", false, 0, 0.0, "NO"},
        {"true", true, 0, 0.0, "true"},
        {" 12abc", true, 12, 12.0, " 12abc"},
        {"-007", true, -7, -7.0, "-007"},
        {"0", false, 0, 0.0, "0"},
        {"99999999999999999999", true, INT64_MAX, 1e20, "99999999999999999999"},
        {Value::Array{1}, false, 0, 0.0, std::nullopt},
        {Value::Data{1}, false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        p.setObject("k", c.stored);
        // The case's string form labels any failure, so the failing row can be found.
        SCOPED_TRACE(testing::PrintToString(p.stringForKey("k")));
        EXPECT_EQ(p.boolForKey("k"), c.asBool);
        EXPECT_EQ(p.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(p.doubleForKey("k"), c.asDouble);
        EXPECT_EQ(p.stringForKey("k"), c.asString);
    }
    // Storing a null Value removes the key.
    p.setObject("k", Value());
    EXPECT_EQ(p.objectForKey("k"), std::nullopt);
    EXPECT_FALSE(p.boolForKey("missing"));
    EXPECT_EQ(p.integerForKey("missing"), 0);
    EXPECT_EQ(p.stringForKey("missing"), std::nullopt);
}

// Four threads each set 200 distinct keys and call synchronize() at i = 0, 50, 100 and 150 while
// the other threads keep writing. After a final save and a reload, all 800 keys must hold their
// values.
TEST(Preferences, ConcurrentWritersAndSynchronizeLoseNothing) {
    TempHome home;
    Preferences& p = Preferences::standard();
    // Appended: GCC 12 at -O3 takes "t" + text for an overlapping copy (-Wrestrict).
    const auto key = [](int t, int i) {
        // Builds keys such as "t2_17" for thread 2 and step 17, so no two threads share a key.
        return std::string("t").append(std::to_string(t)).append("_").append(std::to_string(i));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&p, &key, t] {
            for (int i = 0; i < 200; ++i) {
                p.setInteger(key(t, i), i);
                if (i % 50 == 0) {
                    EXPECT_TRUE(p.synchronize());
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(p.synchronize());
    Preferences::resetStandard();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(Preferences::standard().integerForKey(key(t, i)), i);
}
