#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/BinaryPlistWriter.h"
#include "platform/foundation/Date.h"

namespace platform {

class KeyedArchiver;

// An object the keyed archiver can write: its class chain and its keyed fields. Reading one back goes
// through a factory registered with KeyedUnarchiver under the first class name.
class Coding {
public:
    virtual ~Coding() = default;
    // The class name first, then its ancestors, ending with "NSObject" ("$classname" and "$classes").
    virtual std::vector<std::string> archiveClassNames() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Which collection class an encoded list is written as.
enum class CollectionKind { Array, MutableArray, Set, MutableSet };

// Writes the platform's keyed-archive layout as a binary property list: "$archiver", "$version",
// "$top" with the root keys, and "$objects" holding every object once ("$null" first), referenced by
// UID. Numbers and flags stand inline; texts are plain strings in "$objects"; dates, collections and
// Coding objects are dictionaries whose "$class" points at a shared class descriptor.
// Objects go into the property-list writer as soon as their fields are complete, so a large archive
// never exists as a tree of values.
class KeyedArchiver final {
public:
    KeyedArchiver();

    void encodeInt64(const std::string& key, int64_t value);
    void encodeBool(const std::string& key, bool value);
    void encodeDouble(const std::string& key, double value);
    // An absent value is written as the nil reference, so the key is still there.
    void encodeString(const std::string& key, const std::optional<std::string>& value);
    void encodeDate(const std::string& key, const std::optional<Date>& value);
    // nullptr is written as nil. The same object encoded twice is stored once and referenced twice.
    void encodeObject(const std::string& key, const Coding* object);
    template <class T> void encodeObject(const std::string& key, const std::shared_ptr<T>& object) {
        encodeObject(key, static_cast<const Coding*>(object.get()));
    }

    // A list of objects; null elements are left out (the collections cannot hold nil).
    template <class T>
    void encodeObjects(const std::string& key, const std::vector<std::shared_ptr<T>>& objects,
                       CollectionKind kind = CollectionKind::MutableArray) {
        std::vector<const Coding*> raw;
        raw.reserve(objects.size());
        for (const auto& o : objects)
            raw.push_back(o.get());
        encodeObjectList(key, raw, kind);
    }
    // An absent list is written as nil.
    template <class T>
    void encodeObjects(const std::string& key, const std::optional<std::vector<std::shared_ptr<T>>>& objects,
                       CollectionKind kind = CollectionKind::MutableArray) {
        if (!objects) return encodeNil(key);
        encodeObjects(key, *objects, kind);
    }
    void encodeStrings(const std::string& key, const std::vector<std::string>& strings,
                       CollectionKind kind = CollectionKind::MutableArray);
    void encodeStrings(const std::string& key, const std::set<std::string>& strings,
                       CollectionKind kind = CollectionKind::MutableSet);
    void encodeNil(const std::string& key);

    // The archive's bytes. Call once, after every root key has been encoded.
    std::string finishEncoding();

private:
    using Uid = uint32_t;
    using Ref = BinaryPlistWriter::Ref;
    // An object's fields, in the order first encoded; a key encoded again replaces its value.
    using Fields = std::vector<BinaryPlistWriter::Entry>;

    void set(Fields& fields, const std::string& key, Ref value);
    Fields& scope() { return *m_scopes.back(); }
    Ref uidRef(Uid uid) { return m_writer.addUid(uid); }
    Uid reserveObject();
    Uid classUid(const std::vector<std::string>& classNames);
    Uid stringUid(const std::string& s);
    Uid objectUid(const Coding& object);
    void encodeObjectList(const std::string& key, const std::vector<const Coding*>& objects,
                          CollectionKind kind);
    void encodeStringList(const std::string& key, const std::vector<const std::string*>& strings,
                          CollectionKind kind);
    Uid completeObject(Uid uid, Fields fields);

    BinaryPlistWriter m_writer;
    // Each entry of "$objects", by UID; filled in when the object is complete.
    std::vector<Ref> m_objects;
    Fields m_top;
    // Where the next key goes: "$top", or the object being encoded.
    std::vector<Fields*> m_scopes;
    // The UID of each text in "$objects", by the text's writer reference (0: none yet; UID 0 is "$null").
    std::vector<Uid> m_stringUids;
    std::map<std::string, Uid> m_classes;
    std::unordered_map<const Coding*, Uid> m_encodedObjects;
};

} // namespace platform
