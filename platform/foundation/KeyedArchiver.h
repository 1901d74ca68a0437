#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/foundation/BinaryPlistWriter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ReusedBuffers.h"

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
    // What encoding some root keys would write, taken as a flat copy of the values (no object is kept or
    // read again): taken on the thread that owns the objects, archived later on any other with the bytes
    // that encoding the objects at the time of the recording would have given.
    class Recording final {
    public:
        Recording() = default;
        Recording(Recording&&) = default;
        Recording& operator=(Recording&&) = default;

    private:
        friend class KeyedArchiver;
        // Bytes appended a value at a time, without a call per value.
        class Tape final {
        public:
            Tape() = default;
            Tape(Tape&& other) noexcept;
            Tape& operator=(Tape&& other) noexcept;
            void reserve(size_t bytes);
            void append(const void* data, size_t size) {
                if (m_capacity - m_size < size) reserve(std::max(m_size + size, 2 * m_capacity));
                std::memcpy(m_bytes.get() + m_size, data, size);
                m_size += size;
            }
            size_t size() const { return m_size; }
            std::string_view bytes() const { return {m_bytes.get(), m_size}; }

        private:
            std::unique_ptr<char[]> m_bytes;
            size_t m_size = 0;
            size_t m_capacity = 0;
        };
        Tape m_tape; // the encodes, in order (KeyedArchiver::Step)
        std::vector<std::string> m_keys;
        std::vector<std::vector<std::string>> m_classes;
        uint32_t m_objectCount = 0; // objects recorded (Step::Object), which Step::ObjectAgain numbers
    };

    KeyedArchiver();
    // An archiver that records into `recording` (which must outlive it) instead of writing: the encodes
    // are the same, finishEncoding() is not called.
    explicit KeyedArchiver(Recording& recording);
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;
    // The archive of a recording, as finishEncoding() would have given it.
    static std::string archive(const Recording& recording);

    void encodeInt64(std::string_view key, int64_t value);
    void encodeBool(std::string_view key, bool value);
    void encodeDouble(std::string_view key, double value);
    // An absent value is written as the nil reference, so the key is still there.
    void encodeString(std::string_view key, const std::optional<std::string>& value);
    void encodeDate(std::string_view key, const std::optional<Date>& value);
    // nullptr is written as nil. The same object encoded twice is stored once and referenced twice.
    void encodeObject(std::string_view key, const Coding* object);
    template <class T> void encodeObject(std::string_view key, const std::shared_ptr<T>& object) {
        encodeObject(key, static_cast<const Coding*>(object.get()));
    }

    // A list of objects; null elements are left out (the collections cannot hold nil).
    template <class T>
    void encodeObjects(std::string_view key, const std::vector<std::shared_ptr<T>>& objects,
                       CollectionKind kind = CollectionKind::MutableArray) {
        const List list = beginList();
        for (const auto& o : objects)
            if (o) listObject(*o);
        endList(key, list, kind);
    }
    // An absent list is written as nil.
    template <class T>
    void encodeObjects(std::string_view key, const std::optional<std::vector<std::shared_ptr<T>>>& objects,
                       CollectionKind kind = CollectionKind::MutableArray) {
        if (!objects) return encodeNil(key);
        encodeObjects(key, *objects, kind);
    }
    void encodeStrings(std::string_view key, const std::vector<std::string>& strings,
                       CollectionKind kind = CollectionKind::MutableArray);
    void encodeStrings(std::string_view key, const std::set<std::string>& strings,
                       CollectionKind kind = CollectionKind::MutableSet);
    void encodeNil(std::string_view key);

    // The archive's bytes. Call once, after every root key has been encoded.
    std::string finishEncoding();

private:
    using Uid = uint32_t;
    using Ref = BinaryPlistWriter::Ref;
    using Entry = BinaryPlistWriter::Entry;
    // A list being encoded: its UID, taken before its elements', and where its references start in
    // m_listRefs.
    struct List {
        Uid uid;
        size_t start;
    };

    // What a recording holds: each step, then its key's index (uint32) and its values.
    enum class Step : uint8_t {
        Int64,           // int64
        Bool,            // uint8
        Double,          // double
        String,          // uint64 size, bytes
        Date,            // double: seconds since the reference date
        Nil,             //
        Object,          // uint32 class index; then its fields' steps and ObjectEnd
        ObjectAgain,     // uint32: which object recorded before (0: the first Object step)
        ObjectEnd,       // (no key)
        ListBegin,       // (no key); then ListObject / ListObjectAgain steps and ListEnd
        ListObject,      // (no key) as Object
        ListObjectAgain, // (no key) as ObjectAgain
        ListEnd,         // uint8 kind
        Strings,         // uint8 kind, uint64 count, then each: uint64 size, bytes
    };
    template <class T> void put(const T& value) { m_recording->m_tape.append(&value, sizeof value); }
    void putStep(Step step, std::string_view key);
    void putText(std::string_view text);
    // An object's step (with its key) or a list element's: its class and fields the first time, its
    // identity alone after that.
    void recordObject(std::optional<std::string_view> key, const Coding& object);
    void replay(const Recording& recording);

    // Sets a key of the object being encoded; a key encoded again replaces its value, keeping its place.
    void set(std::string_view key, Ref value) { setRef(keyRef(key), value); }
    void setRef(Ref name, Ref value);
    // The writer's reference of a key. Keys are a few texts passed again and again from the same
    // constants, so they are found by their address (and checked by their text) before the writer's table.
    Ref keyRef(std::string_view key);
    Ref uidRef(Uid uid) { return m_writer->addUid(uid); }
    Uid reserveObject();
    Uid classUid(const Coding& object);
    Uid classUid(const std::vector<std::string>& classNames);
    // The descriptor of a collection class or of dates, found once per archive.
    Uid collectionClassUid(CollectionKind kind);
    Uid dateClassUid();
    Uid stringUid(std::string_view s);
    Uid objectUid(const Coding& object);
    // An object's UID, reserved before its fields are encoded (`added`), or the one it was given before.
    Uid openObject(const void* identity, bool& added);
    // Completes the object opened as `uid` once its fields are encoded: sets its class.
    void closeObject(Uid uid, Uid classUid, size_t outerScope);
    List beginList();
    void listObject(const Coding& object);
    void endList(std::string_view key, const List& list, CollectionKind kind);
    // Completes a list: its reference.
    Ref listRef(const List& list, CollectionKind kind);
    // A date object: its reference.
    Ref dateRef(double seconds);
    template <class Strings>
    void encodeStringList(std::string_view key, const Strings& strings, CollectionKind kind);
    // A collection object: its class and its elements.
    Uid completeCollection(Uid uid, CollectionKind kind, std::span<const Ref> elements);
    void completeObject(Uid uid, std::span<const Entry> fields) {
        m_objects[uid] = m_writer->addDictionary(fields);
    }

    // The UID already given to an object, found by its address (or the identity a recording kept);
    // added when missing (then `added`).
    Uid& encodedUid(const void* object, bool& added);

    // What an archive is built in, lent by the process so repeated saves reuse the space.
    struct Buffers {
        // Each entry of "$objects", by UID; filled in when the object is complete.
        std::vector<Ref> objects;
        // The fields of "$top" and of every object being encoded, innermost last: an object's fields
        // are fields[m_scopeStart, end), in the order first encoded. One buffer serves every object.
        std::vector<Entry> fields;
        // The element references of the lists being encoded, innermost last.
        std::vector<Ref> listRefs;
        // The UID of each text in "$objects", by the text's writer reference (0: none yet; UID 0 is
        // "$null").
        std::vector<Uid> stringUids;
        // Objects already written and their UIDs: an open-addressing table by address (null: free).
        std::vector<std::pair<const void*, Uid>> encoded;
        size_t encodedCount = 0;
        void clear();
        size_t capacityBytes() const;
    };

    Recording* m_recording = nullptr;
    std::unique_ptr<BinaryPlistWriter> m_writer; // none while recording
    ReusedBuffers<Buffers> m_buffers;
    std::vector<Ref>& m_objects = m_buffers->objects;
    std::vector<Entry>& m_fields = m_buffers->fields;
    std::vector<Ref>& m_listRefs = m_buffers->listRefs;
    std::vector<Uid>& m_stringUids = m_buffers->stringUids;
    size_t m_scopeStart = 0;
    struct KnownKey {
        bool filled = false;
        const char* data = nullptr;
        std::string text;
        Ref ref = 0;
    };
    std::array<KnownKey, 64> m_knownKeys;
    std::map<std::string, Uid, std::less<>> m_classes;
    std::array<Uid, 4> m_collectionClasses{}; // by CollectionKind; 0: not yet (UID 0 is "$null")
    Uid m_dateClass = 0;
    // Class descriptors by the C++ class that asked for them, so the names are built once per class.
    std::vector<std::pair<std::type_index, Uid>> m_classesByType;
};

} // namespace platform
