#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

namespace platform {

// Reads a keyed archive (binary or XML property list) back into objects. Archives may come from another
// device (cloud backups), so every reference is checked: a UID past the object table, an object inside
// itself or nesting deeper than the limit marks the whole archive as damaged (failed()). Only classes
// in the registry are made; an object of any other class reads as nil, and in a list it is left out.
// A missing key or a value of the wrong kind reads as absent, 0 or NO.
class KeyedUnarchiver final {
public:
    // Builds one object of a class from its keyed fields.
    using Factory = std::function<std::shared_ptr<Coding>(KeyedUnarchiver&)>;
    class Registry final {
    public:
        void registerClass(std::string className, Factory factory) {
            m_factories[std::move(className)] = std::move(factory);
        }
        const Factory* find(const std::string& className) const {
            auto it = m_factories.find(className);
            return it == m_factories.end() ? nullptr : &it->second;
        }

    private:
        std::map<std::string, Factory> m_factories;
    };

    // Objects nested deeper than this (a record inside a record ...) make the archive damaged.
    static constexpr int kMaxDepth = 32;

    // Nothing when the bytes are no property list with "$top" and "$objects".
    static std::optional<KeyedUnarchiver> open(std::string_view bytes, const Registry& registry);

    // The objects of the list (array or set) under a root key; nothing when the bytes are no archive,
    // the archive is damaged or the key holds no list.
    static std::optional<std::vector<std::shared_ptr<Coding>>>
    unarchiveObjects(std::string_view bytes, const std::string& rootKey, const Registry& registry);

    bool containsValueForKey(const std::string& key) const;
    int64_t decodeInt64(const std::string& key) const;
    // YES for a true flag or a non-zero number (older writers stored flags as integers).
    bool decodeBool(const std::string& key) const;
    double decodeDouble(const std::string& key) const;
    std::optional<std::string> decodeString(const std::string& key);
    std::optional<Date> decodeDate(const std::string& key);
    std::shared_ptr<Coding> decodeObject(const std::string& key);
    template <class T> std::shared_ptr<T> decodeObjectOf(const std::string& key) {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // The objects of an array or set; elements that are no registered object are left out (and logged).
    std::optional<std::vector<std::shared_ptr<Coding>>> decodeObjects(const std::string& key);
    // As decodeObjects, keeping only the elements of class T.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeObjectsOf(const std::string& key) {
        auto objects = decodeObjects(key);
        if (!objects) return std::nullopt;
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(objects->size());
        for (auto& o : *objects)
            if (auto t = std::dynamic_pointer_cast<T>(o)) typed.push_back(std::move(t));
        return typed;
    }
    // The strings of an array or set; other elements are left out.
    std::optional<std::vector<std::string>> decodeStrings(const std::string& key);

    // The archive is damaged; nothing decoded from it should be used.
    bool failed() const { return m_failed; }

private:
    KeyedUnarchiver(std::unique_ptr<Value> root, const Registry& registry);

    const Value* field(const std::string& key) const;
    // The object a UID value points at: nullptr for nil or for a value that is no UID; a UID past the
    // table fails the archive.
    const Value* resolve(const Value* reference);
    static std::optional<std::string> stringObject(const Value& object);
    std::optional<std::string> className(const Value& object);
    const Value::Array* collectionElements(const Value* reference);
    std::shared_ptr<Coding> decodeInstance(const Value* reference, std::string* unknownClass);

    std::unique_ptr<Value> m_root; // held by pointer so the views below survive a move
    const Value::Array* m_objects = nullptr;
    const Registry* m_registry = nullptr;
    std::vector<const Value::Dictionary*> m_scopes;
    std::unordered_map<uint64_t, std::shared_ptr<Coding>> m_decoded;
    std::set<uint64_t> m_inProgress;
    bool m_failed = false;
};

} // namespace platform
