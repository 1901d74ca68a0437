#pragma once

#include <array>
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

#include "platform/foundation/BinaryPlistView.h"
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
    // As above, reading the bytes where they are instead of a copy.
    static std::optional<KeyedUnarchiver> open(std::string&& bytes, const Registry& registry);

    // The objects of the list (array or set) under a root key; nothing when the bytes are no archive,
    // the archive is damaged or the key holds no list.
    static std::optional<std::vector<std::shared_ptr<Coding>>>
    unarchiveObjects(std::string_view bytes, const std::string& rootKey, const Registry& registry);
    static std::optional<std::vector<std::shared_ptr<Coding>>>
    unarchiveObjects(std::string&& bytes, const std::string& rootKey, const Registry& registry);

    bool containsValueForKey(std::string_view key) const;
    int64_t decodeInt64(std::string_view key) const;
    // YES for a true flag or a non-zero number (older writers stored flags as integers).
    bool decodeBool(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    std::optional<std::string> decodeString(std::string_view key);
    std::optional<Date> decodeDate(std::string_view key);
    std::shared_ptr<Coding> decodeObject(std::string_view key);
    template <class T> std::shared_ptr<T> decodeObjectOf(std::string_view key) {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // The objects of an array or set; elements that are no registered object are left out (and logged).
    std::optional<std::vector<std::shared_ptr<Coding>>> decodeObjects(std::string_view key);
    // As decodeObjects, keeping only the elements of class T.
    template <class T> std::optional<std::vector<std::shared_ptr<T>>> decodeObjectsOf(std::string_view key) {
        std::vector<std::shared_ptr<T>> typed;
        const bool found = decodeElements(
            key, [&](size_t count) { typed.reserve(count); },
            [&](std::shared_ptr<Coding>&& object) {
                if (auto* t = dynamic_cast<T*>(object.get())) typed.emplace_back(std::move(object), t);
            });
        if (!found) return std::nullopt;
        return typed;
    }
    // How many elements the array or set under the key holds, known objects or not; nothing when the
    // key holds no list.
    std::optional<size_t> countObjects(std::string_view key);
    // The strings of an array or set; other elements are left out.
    std::optional<std::vector<std::string>> decodeStrings(std::string_view key);
    // The same strings, each handed to `take` as it is read (the view lasts for the call); false when the
    // key holds no list or the archive is damaged.
    bool decodeStrings(std::string_view key, const std::function<void(std::string_view)>& take);

    // The archive is damaged; nothing decoded from it should be used.
    bool failed() const { return m_failed; }

private:
    using Index = std::optional<uint64_t>;
    KeyedUnarchiver(BinaryPlistView view, uint64_t objects, uint64_t top, const Registry& registry);
    static std::optional<KeyedUnarchiver> open(std::optional<BinaryPlistView> view, const Registry& registry);
    static std::optional<std::vector<std::shared_ptr<Coding>>>
    unarchiveObjects(std::optional<KeyedUnarchiver> unarchiver, const std::string& rootKey);

    // The object under a key of the object being decoded.
    Index field(std::string_view key) const;
    // The value under a key of a dictionary, looked for from its member `next` (BinaryPlistView::member).
    Index lookUp(uint64_t dictionary, std::string_view key, uint64_t& next) const;
    Index lookUp(uint64_t dictionary, std::string_view key) const {
        uint64_t next = 0;
        return lookUp(dictionary, key, next);
    }
    // What the decoding of an object knows: its dictionary, and where the next key is looked for first.
    struct Scope {
        uint64_t object;
        mutable uint64_t nextKey = 0;
    };
    // A UID (or its {"CF$UID": n} dictionary form); nothing for anything else.
    Index uidOf(uint64_t value) const;
    // The object a UID value points at: nothing for nil or for a value that is no UID; a UID past the
    // table fails the archive.
    Index resolve(Index reference);
    // The object at a UID: nothing for nil; a UID past the table fails the archive.
    Index objectAt(uint64_t uid);
    // A text object (or its mutable-string form), as BinaryPlistView::string(object, scratch).
    std::optional<std::string_view> stringObject(uint64_t object, std::string& scratch) const;
    // What an object's class descriptor says: its name, and the factory and kind of that name.
    struct ClassInfo {
        std::optional<std::string> name;
        const Factory* factory = nullptr;
        bool collection = false;
    };
    // The class of an object (looked up once per class descriptor); nothing when it names none.
    const ClassInfo* classOf(uint64_t object);
    Index collectionElements(Index reference);
    std::shared_ptr<Coding> decodeInstance(Index reference, std::string* unknownClass);
    // The registered objects of the array or set under the key, each handed to `take` (after `reserve`
    // with their count); false when the key holds no list or the archive is damaged.
    bool decodeElements(std::string_view key, const std::function<void(size_t)>& reserve,
                        const std::function<void(std::shared_ptr<Coding>&&)>& take);

    // Held by pointer so the views below survive a move.
    std::unique_ptr<BinaryPlistView> m_view;
    uint64_t m_objects = 0; // the "$objects" array
    uint64_t m_objectCount = 0;
    const Registry* m_registry = nullptr;
    std::vector<Scope> m_scopes; // dictionaries being decoded, "$top" first
    // By UID, each object decoded so far and whether it is being decoded (sized when first needed).
    std::vector<std::shared_ptr<Coding>> m_decoded;
    std::vector<bool> m_inProgress;
    std::unordered_map<uint64_t, ClassInfo> m_classes; // by class descriptor
    // The descriptors met last, a few by their index, in front of m_classes.
    std::array<std::pair<uint64_t, const ClassInfo*>, 8> m_recentClasses{};
    bool m_failed = false;
};

} // namespace platform
