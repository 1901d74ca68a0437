#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

// A property-list value: what the preferences store holds and what notifications carry as user info.
class Value final {
public:
    using Data = std::vector<uint8_t>;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    Value(int i) : m_v(int64_t{i}) {}
    Value(long i) : m_v(int64_t{i}) {}
    Value(long long i) : m_v(int64_t{i}) {}
    Value(unsigned i) : m_v(int64_t{i}) {}
    Value(double d) : m_v(d) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(Data d) : m_v(std::move(d)) {}
    Value(Date d) : m_v(d) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Dictionary d) : m_v(std::move(d)) {}

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Typed reads. A number reads as a flag (non-zero = YES) and an integer as a real, as the platform's
    // preferences do; anything else of the wrong type reads as absent.
    std::optional<bool> asBool() const {
        if (auto* b = std::get_if<bool>(&m_v)) return *b;
        if (auto* i = std::get_if<int64_t>(&m_v)) return *i != 0;
        if (auto* d = std::get_if<double>(&m_v)) return *d != 0;
        return std::nullopt;
    }
    std::optional<int64_t> asInteger() const {
        if (auto* i = std::get_if<int64_t>(&m_v)) return *i;
        if (auto* b = std::get_if<bool>(&m_v)) return *b ? 1 : 0;
        if (auto* d = std::get_if<double>(&m_v)) {
            if (*d != *d || *d >= 9.2e18 || *d <= -9.2e18) return std::nullopt;
            return static_cast<int64_t>(*d);
        }
        return std::nullopt;
    }
    std::optional<double> asReal() const {
        if (auto* d = std::get_if<double>(&m_v)) return *d;
        if (auto* i = std::get_if<int64_t>(&m_v)) return static_cast<double>(*i);
        return std::nullopt;
    }
    const std::string* asString() const { return std::get_if<std::string>(&m_v); }
    const Data* asData() const { return std::get_if<Data>(&m_v); }
    std::optional<Date> asDate() const {
        if (auto* d = std::get_if<Date>(&m_v)) return *d;
        return std::nullopt;
    }
    const Array* asArray() const { return std::get_if<Array>(&m_v); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&m_v); }
    Array* asArray() { return std::get_if<Array>(&m_v); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&m_v); }

    // Dictionary member, or nullptr when this is not a dictionary or has no such key.
    const Value* find(const std::string& key) const {
        auto* d = asDictionary();
        if (!d) return nullptr;
        auto it = d->find(key);
        return it == d->end() ? nullptr : &it->second;
    }
    std::string stringOr(const std::string& key, std::string fallback = {}) const {
        const Value* v = find(key);
        const std::string* s = v ? v->asString() : nullptr;
        return s ? *s : fallback;
    }

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> m_v;
};

} // namespace platform
