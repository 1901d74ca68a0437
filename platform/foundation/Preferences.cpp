/*
 * Keeps the preferences as an in-memory dictionary behind one mutex: every public call takes the
 * lock and calls loadLocked first, so the file is read once, on the first call of any kind. Reads
 * return copies of stored values, and the typed getters convert texts with the helpers here and
 * other types through Value's accessors. Writes change only memory until synchronize encodes the
 * whole dictionary and writes it atomically. A file that exists but does not parse to a dictionary
 * is set aside, and the store starts empty.
 */
#include "platform/foundation/Preferences.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string_view trimLeading(std::string_view s) {
    // Only space, tab, newline and carriage return are skipped; other whitespace stops the trim.
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r'))
        s.remove_prefix(1);
    return s;
}

// A text read as a flag the platform's way: YES when, after spaces, a sign and leading zeros, it
// starts with Y, y, T, t or a digit 1-9.
bool textBool(std::string_view s) {
    s = trimLeading(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    while (!s.empty() && s[0] == '0')
        s.remove_prefix(1);
    // An empty rest, as from "", "-" or "000", reads NO.
    if (s.empty()) return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The leading whole number of a text, saturated; 0 when there is none.
int64_t textInteger(std::string_view s) {
    s = trimLeading(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The magnitude is capped at 2^63 so both ends fit: "-9223372036854775808" reaches exactly
    // 2^63 and gives INT64_MIN, while "9223372036854775808" or any longer run of digits gives
    // INT64_MAX.
    uint64_t magnitude = 0;
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Below kLimit/10, times ten plus a digit stays under 2^64, so the unsigned value cannot
        // wrap before the cap.
        magnitude = magnitude > (kLimit / 10) ? kLimit : std::min(kLimit, magnitude * 10 + uint64_t(c - '0'));
    }
    if (negative) return magnitude >= kLimit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
}

double textDouble(std::string_view s) {
    s = trimLeading(s);
    // from_chars refuses a leading '+', so one is dropped here; it reads only the leading number,
    // so "2.5kg" gives 2.5 and "kg" gives 0.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    (void)ptr;
    return ec == std::errc() ? d : 0;
}

// Sets a damaged file aside under a name no later write uses, keeping any earlier damaged copy.
void setAside(const fs::path& path) {
    std::string error;
    // Logged either way; the caller goes on with an empty store whether or not the move worked.
    if (auto aside = setAsideDamaged(path, &error))
        log("Preferences: damaged %s kept as %s; starting empty", path.c_str(), aside->c_str());
    else
        log("Preferences: cannot set aside damaged %s: %s", path.c_str(), error.c_str());
}

} // namespace

Preferences& Preferences::standard() {
    static Preferences* store = new Preferences; // never destroyed: used until the process ends
    return *store;
}

void Preferences::resetStandard() {
    Preferences& s = standard();
    std::lock_guard lock(s.m_mutex);
    s.resetLocked();
}

Preferences::Preferences(fs::path file) : m_configuredPath(std::move(file)) {}

void Preferences::resetLocked() {
    // With m_path cleared and m_loaded false, the next call resolves the sandbox location again.
    m_loaded = false;
    m_values.clear();
    m_path.clear();
}

void Preferences::loadLocked() {
    if (m_loaded) return;
    // Set before reading, so a missing or damaged file is not retried on later calls; the store
    // stays empty until reset.
    m_loaded = true;
    m_path = m_configuredPath.empty() ? Sandbox::preferences() / (std::string(kBundleIdentifier) + ".plist")
                                      : m_configuredPath;
    std::error_code ec;
    // A symlink counts as present even when dangling and goes on to readFile; a status error reads
    // as no file, and nothing is set aside.
    if (!fs::exists(fs::symlink_status(m_path, ec))) return;

    auto bytes = readFile(m_path);
    std::optional<Value> root = bytes ? parsePropertyList(*bytes) : std::nullopt;
    // A root that parses but is not a dictionary, such as an array, is treated as damage.
    if (root && root->asDictionary()) {
        m_values = std::move(*root->asDictionary());
        return;
    }
    setAside(m_path);
}

fs::path Preferences::filePath() {
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_path;
}

std::optional<Value> Preferences::objectForKey(const std::string& key) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

bool Preferences::boolForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return false;
    // A stored text is parsed; any other type relies on Value's own conversion, with NO when it
    // has none.
    if (auto* s = v->asString()) return textBool(*s);
    return v->asBool().value_or(false);
}

int64_t Preferences::integerForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* s = v->asString()) return textInteger(*s);
    return v->asInteger().value_or(0);
}

double Preferences::doubleForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* s = v->asString()) return textDouble(*s);
    // A Bool is handled here so that YES reads as 1.0 and NO as 0.0.
    if (auto b = v->type() == Value::Type::Bool ? v->asBool() : std::nullopt) return *b ? 1 : 0;
    return v->asReal().value_or(0);
}

std::optional<std::string> Preferences::stringForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    // Booleans become "1" or "0", and reals take to_chars' shortest round-trip form (2.0 gives
    // "2"); data, dates and containers give nothing.
    switch (v->type()) {
    case Value::Type::String:
        return *v->asString();
    case Value::Type::Integer:
        return std::to_string(*v->asInteger());
    case Value::Type::Bool:
        return *v->asBool() ? "1" : "0";
    case Value::Type::Real: {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v->asReal());
        if (ec != std::errc()) return std::nullopt;
        return std::string(buf, end);
    }
    default:
        return std::nullopt;
    }
}

void Preferences::setObject(const std::string& key, Value value) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    // removeObjectForKey relies on this by passing a default Value.
    if (value.isNull()) {
        m_values.erase(key);
    } else {
        m_values[key] = std::move(value);
    }
}

void Preferences::setBool(const std::string& key, bool value) {
    setObject(key, Value(value));
}
void Preferences::setInteger(const std::string& key, int64_t value) {
    // Passed as long long, the same type PropertyList uses when it builds integer values.
    setObject(key, Value(static_cast<long long>(value)));
}
void Preferences::setDouble(const std::string& key, double value) {
    setObject(key, Value(value));
}
void Preferences::setString(const std::string& key, std::string value) {
    setObject(key, Value(std::move(value)));
}
void Preferences::removeObjectForKey(const std::string& key) {
    setObject(key, Value());
}

IoResult Preferences::synchronize() {
    std::lock_guard lock(m_mutex);
    // Loading first matters: a store never read would otherwise write an empty dictionary over the
    // file, to an empty path.
    loadLocked();
    std::string bytes = binaryPropertyList(Value(m_values));
    // Empty output means encoding failed; nothing is written, so the file on disk stays as it was.
    if (bytes.empty()) return IoResult::failure("cannot encode preferences for " + m_path.string());
    // A failure to create the directory skips the write; either error is logged and returned.
    IoResult result = createDirectories(m_path.parent_path());
    if (result) result = writeFileAtomically(m_path, bytes);
    if (!result) log("Preferences: %s", result.error.c_str());
    return result;
}

} // namespace platform
