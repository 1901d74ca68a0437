/*
 * Produces archives in the NSKeyedArchiver layout as a binary plist. Each encoded object gets a
 * UID, which is its index in "$objects", and its fields gather in m_fields until closeObject hands
 * them to the writer as one dictionary. An archiver built on a Recording instead appends steps,
 * key indices and class indices to the recording's tape. archive(Recording) replays that tape
 * through a direct archiver, making the same writer calls in the same order. In both modes
 * encodedUid maps each object's address to its number, so an object met twice is written once and
 * referenced after that.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "platform/foundation/Bytes.h"

namespace platform {

namespace {

// Gives the class chain for each collection kind, most specific first, in the form classUid takes.
// The vectors are built once and shared by every archiver.
const std::vector<std::string>& collectionClassNames(CollectionKind kind) {
    static const std::vector<std::string> array{"NSArray", "NSObject"};
    static const std::vector<std::string> mutableArray{"NSMutableArray", "NSArray", "NSObject"};
    static const std::vector<std::string> set{"NSSet", "NSObject"};
    static const std::vector<std::string> mutableSet{"NSMutableSet", "NSSet", "NSObject"};
    switch (kind) {
    case CollectionKind::Array:
        return array;
    case CollectionKind::MutableArray:
        return mutableArray;
    case CollectionKind::Set:
        return set;
    case CollectionKind::MutableSet:
        return mutableSet;
    }
    // Reached only for a value outside the four kinds, which falls back to the mutable array
    // chain.
    return mutableArray;
}

} // namespace

// Object 0 is the "$null" string, so UID 0 stands for nil and is never given to a real object. The
// lazily filled class and string tables rely on this and use 0 to mean "not yet".
KeyedArchiver::KeyedArchiver() : m_writer(std::make_unique<BinaryPlistWriter>()) {
    m_objects.push_back(m_writer->addString("$null"));
}

namespace {
// The size of the last recording taken, which the next one (most often of the same library) starts at.
std::atomic<size_t> g_lastRecordingBytes{0};
} // namespace

// Recording mode has no writer, and everything goes to the recording's tape. The tape reserves the
// last recording's size plus an eighth: after an 8000-byte recording, it reserves its current size
// plus 9000 bytes.
KeyedArchiver::KeyedArchiver(Recording& recording) : m_recording(&recording) {
    const size_t last = g_lastRecordingBytes.load(std::memory_order_relaxed);
    recording.m_tape.reserve(recording.m_tape.size() + last + last / 8);
}

// The moved-from tape is left with no bytes and with size and capacity 0, so it stays usable as an
// empty tape.
KeyedArchiver::Recording::Tape::Tape(Tape&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

KeyedArchiver::Recording::Tape& KeyedArchiver::Recording::Tape::operator=(Tape&& other) noexcept {
    m_bytes = std::move(other.m_bytes);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
}

// Only grows, never shrinks. The new block is left uninitialized, and only the m_size bytes in use
// are copied into it.
void KeyedArchiver::Recording::Tape::reserve(size_t bytes) {
    if (bytes <= m_capacity) return;
    auto grown = std::make_unique_for_overwrite<char[]>(bytes);
    if (m_size > 0) std::memcpy(grown.get(), m_bytes.get(), m_size);
    m_bytes = std::move(grown);
    m_capacity = bytes;
}

// Remembers this recording's size for the reservation of the next recording archiver.
KeyedArchiver::~KeyedArchiver() {
    if (m_recording) g_lastRecordingBytes.store(m_recording->m_tape.size(), std::memory_order_relaxed);
}

// Caches key references by the key's address. Multiplying by the constant and shifting right by 58
// keeps the top 6 bits, giving a slot from 0 to 63. A hit needs the same pointer and the same
// bytes, so a literal passed again skips the writer, and a different text at a reused address is
// not mistaken for it. A miss overwrites the slot.
KeyedArchiver::Ref KeyedArchiver::keyRef(std::string_view key) {
    const auto address = reinterpret_cast<uintptr_t>(key.data());
    KnownKey& known = m_knownKeys[(address * 0x9E3779B97F4A7C15ull) >> 58];
    if (known.filled && known.data == key.data() && known.text.size() == key.size() &&
        sameBytes(known.text.data(), key.data(), key.size()))
        return known.ref;
    known.filled = true;
    known.data = key.data();
    known.text.assign(key);
    if (!m_recording) {
        known.ref = m_writer->addString(key);
        return known.ref;
    }
    // Recording: the key's index in the recording.
    auto& keys = m_recording->m_keys;
    // A linear search keeps each key text once in m_keys. When nothing is found, same -
    // keys.begin() equals the current count, which is exactly the index the new key takes.
    const auto same = std::find(keys.begin(), keys.end(), key);
    known.ref = static_cast<Ref>(same - keys.begin());
    if (same == keys.end()) keys.emplace_back(key);
    return known.ref;
}

void KeyedArchiver::setRef(Ref name, Ref value) {
    // Equal texts share one reference, so a key encoded again is found by it.
    for (auto field = m_fields.begin() + static_cast<std::ptrdiff_t>(m_scopeStart); field != m_fields.end();
         ++field) {
        // Only fields in the current object's scope are searched. A key encoded twice in one
        // object keeps its first position and takes the last value, while an equal key in an
        // enclosing object is left alone.
        if (field->first == name) {
            field->second = value;
            return;
        }
    }
    m_fields.emplace_back(name, value);
}

// The slot is filled later, but the UID is fixed now, before anything the object contains takes
// one.
KeyedArchiver::Uid KeyedArchiver::reserveObject() {
    m_objects.emplace_back();
    return static_cast<Uid>(m_objects.size() - 1);
}

// Keeps one class entry per dynamic type, found by linear search. In recording mode the number
// returned is the class's index in the recording's class list, not a UID; replay turns it into a
// UID when the object closes.
KeyedArchiver::Uid KeyedArchiver::classUid(const Coding& object) {
    const std::type_index type(typeid(object));
    for (const auto& [known, uid] : m_classesByType)
        if (known == type) return uid;
    Uid uid = 0;
    if (m_recording) { // the class's index in the recording
        uid = static_cast<Uid>(m_recording->m_classes.size());
        m_recording->m_classes.push_back(object.archiveClassNames());
    } else {
        uid = classUid(object.archiveClassNames());
    }
    m_classesByType.emplace_back(type, uid);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::collectionClassUid(CollectionKind kind) {
    Uid& known = m_collectionClasses[static_cast<size_t>(kind)];
    // A value of 0 means the class has not been looked up yet. It cannot be a real class UID,
    // because object 0 is "$null".
    if (known == 0) known = classUid(collectionClassNames(kind));
    return known;
}

KeyedArchiver::Uid KeyedArchiver::dateClassUid() {
    static const std::vector<std::string> dateClassNames{"NSDate", "NSObject"};
    if (m_dateClass == 0) m_dateClass = classUid(dateClassNames);
    return m_dateClass;
}

// Classes are shared by their first name, so a second type with the same most specific name gets
// the first type's entry, whatever its chain. An empty chain is written as "NSObject". The class's
// UID is taken before its dictionary's keys and values are added.
KeyedArchiver::Uid KeyedArchiver::classUid(const std::vector<std::string>& classNames) {
    static const std::string anyObject = "NSObject";
    const std::string& name = classNames.empty() ? anyObject : classNames.front();
    if (auto it = m_classes.find(name); it != m_classes.end()) return it->second;
    std::vector<Ref> chain;
    for (const auto& n : classNames)
        chain.push_back(m_writer->addString(n));
    if (chain.empty()) chain.push_back(m_writer->addString(name));
    Uid uid = reserveObject();
    m_classes.emplace(name, uid);
    const Entry fields[] = {{keyRef("$classname"), m_writer->addString(name)},
                            {keyRef("$classes"), m_writer->addArray(chain)}};
    completeObject(uid, fields);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::stringUid(std::string_view s) {
    // The writer already finds equal texts; its reference names the text's entry here.
    Ref text = m_writer->addString(s);
    // m_stringUids is indexed by the writer's reference for the text, so each distinct text
    // becomes one object however often it is encoded.
    if (text < m_stringUids.size() && m_stringUids[text] != 0) return m_stringUids[text];
    Uid uid = reserveObject();
    m_objects[uid] = text;
    // Growth at least doubles the table. With 4 entries and text reference 10, it grows to 11;
    // with 16 entries and reference 16, it grows to 32.
    if (text >= m_stringUids.size()) m_stringUids.resize(std::max<size_t>(text + 1, m_stringUids.size() * 2));
    m_stringUids[text] = uid;
    return uid;
}

// The vectors are emptied without releasing their storage, so the next archive can reuse it.
void KeyedArchiver::Buffers::clear() {
    objects.clear();
    fields.clear();
    listRefs.clear();
    stringUids.clear();
    // A thread encoding the same large archive again starts at the size it needed last time.
    encoded.assign(std::max<size_t>(256, encoded.size()), {nullptr, 0});
    encodedCount = 0;
}

// Counts the bytes these buffers have reserved, from their capacities rather than their sizes.
size_t KeyedArchiver::Buffers::capacityBytes() const {
    return objects.capacity() * sizeof(Ref) + fields.capacity() * sizeof(Entry) +
           listRefs.capacity() * sizeof(Ref) + stringUids.capacity() * sizeof(Uid) +
           encoded.capacity() * sizeof(encoded[0]);
}

// Uses open addressing with linear probing. The table doubles whenever one more entry would pass
// half full, so a probe always meets an empty slot: at 256 slots the 128th entry still fits, and
// the 129th first grows the table to 512 and re-inserts every entry. The reference returned points
// into the table and is invalid once a later call grows it.
KeyedArchiver::Uid& KeyedArchiver::encodedUid(const void* object, bool& added) {
    auto& table = m_buffers->encoded;
    if ((m_buffers->encodedCount + 1) * 2 > table.size()) {
        std::vector<std::pair<const void*, Uid>> old(table.size() * 2, {nullptr, 0});
        old.swap(table);
        m_buffers->encodedCount = 0;
        for (const auto& [o, uid] : old) {
            if (!o) continue;
            bool again = false;
            encodedUid(o, again) = uid;
        }
    }
    // The mask needs a power-of-two size, which starting at 256 and doubling keeps.
    const size_t mask = table.size() - 1;
    const auto address = reinterpret_cast<uintptr_t>(object);
    // Objects made one after the other lie near each other, and so do their slots: the address itself,
    // each 64 KiB block moved to a place of its own in the table.
    const uint64_t block = (address >> 16) * 0x9E3779B97F4A7C15ull >> 32;
    // Addresses within one 16-byte span start at the same slot. The probe then walks forward,
    // wrapping at the end of the table.
    for (size_t i = static_cast<size_t>((address >> 4) + block) & mask;; i = (i + 1) & mask) {
        auto& slot = table[i];
        if (slot.first == object) {
            added = false;
            return slot.second;
        }
        if (!slot.first) {
            slot.first = object;
            ++m_buffers->encodedCount;
            added = true;
            return slot.second;
        }
    }
}

// When the object was already encoded, returns its existing UID with added set to false.
KeyedArchiver::Uid KeyedArchiver::openObject(const void* identity, bool& added) {
    Uid& known = encodedUid(identity, added);
    if (!added) return known;
    // Registered before the fields are written, so an object met again inside itself is referenced, not
    // written forever.
    known = reserveObject();
    return known;
}

// "$class" is added after the object's own fields. The scope's fields then become the object's
// dictionary and are dropped from the buffer, and the enclosing object's scope resumes.
void KeyedArchiver::closeObject(Uid uid, Uid classUid, size_t outerScope) {
    set("$class", uidRef(classUid));
    completeObject(uid, std::span(m_fields).subspan(m_scopeStart));
    m_fields.resize(m_scopeStart);
    m_scopeStart = outerScope;
}

// The fields an object encodes start at m_scopeStart, so a nested object's fields sit above its
// parent's and are removed before the parent continues. The class UID is taken only after the
// fields are encoded.
KeyedArchiver::Uid KeyedArchiver::objectUid(const Coding& object) {
    bool added = false;
    const Uid uid = openObject(&object, added);
    if (!added) return uid;
    const size_t outer = m_scopeStart;
    m_scopeStart = m_fields.size();
    object.encodeWithCoder(*this);
    closeObject(uid, classUid(object), outer);
    return uid;
}

// A keyed step is the step followed by the key's index, which is the order replay reads them in.
void KeyedArchiver::putStep(Step step, std::string_view key) {
    put(step);
    put(static_cast<uint32_t>(keyRef(key)));
}

// A text is written as its 64-bit length followed by its bytes, with no terminator.
void KeyedArchiver::putText(std::string_view text) {
    put(static_cast<uint64_t>(text.size()));
    m_recording->m_tape.append(text.data(), text.size());
}

// Writes the step, then either the earlier object's number, or the class index followed by the
// object's own steps and ObjectEnd. Numbering objects in first-met order lets replay find an
// earlier object by its position in recordedUids.
void KeyedArchiver::recordObject(std::optional<std::string_view> key, const Coding& object) {
    bool added = false;
    // Recording, the table numbers the objects in the order they are first met.
    Uid& number = encodedUid(&object, added);
    if (added) number = m_recording->m_objectCount++;
    if (key)
        putStep(added ? Step::Object : Step::ObjectAgain, *key);
    else
        put(added ? Step::ListObject : Step::ListObjectAgain);
    if (!added) return put(static_cast<uint32_t>(number));
    put(static_cast<uint32_t>(classUid(object)));
    object.encodeWithCoder(*this);
    put(Step::ObjectEnd);
}

void KeyedArchiver::listObject(const Coding& object) {
    if (m_recording) return recordObject(std::nullopt, object);
    m_listRefs.push_back(uidRef(objectUid(object)));
}

void KeyedArchiver::encodeInt64(std::string_view key, int64_t value) {
    if (m_recording) {
        putStep(Step::Int64, key);
        return put(value);
    }
    set(key, m_writer->addInteger(value));
}

void KeyedArchiver::encodeBool(std::string_view key, bool value) {
    if (m_recording) {
        putStep(Step::Bool, key);
        return put(static_cast<uint8_t>(value));
    }
    set(key, m_writer->addBool(value));
}

void KeyedArchiver::encodeDouble(std::string_view key, double value) {
    if (m_recording) {
        putStep(Step::Double, key);
        return put(value);
    }
    set(key, m_writer->addReal(value));
}

void KeyedArchiver::encodeNil(std::string_view key) {
    if (m_recording) return putStep(Step::Nil, key);
    set(key, uidRef(0));
}

void KeyedArchiver::encodeString(std::string_view key, const std::optional<std::string>& value) {
    if (!value) return encodeNil(key);
    if (m_recording) {
        putStep(Step::String, key);
        return putText(*value);
    }
    set(key, uidRef(stringUid(*value)));
}

// Each date becomes a new object and is never shared. Its class UID is taken after its own UID.
KeyedArchiver::Ref KeyedArchiver::dateRef(double seconds) {
    Uid uid = reserveObject();
    Uid cls = dateClassUid();
    const Entry fields[] = {{keyRef("$class"), uidRef(cls)}, {keyRef("NS.time"), m_writer->addReal(seconds)}};
    completeObject(uid, fields);
    return uidRef(uid);
}

void KeyedArchiver::encodeDate(std::string_view key, const std::optional<Date>& value) {
    if (!value) return encodeNil(key);
    if (m_recording) {
        putStep(Step::Date, key);
        return put(value->timeIntervalSinceReferenceDate());
    }
    set(key, dateRef(value->timeIntervalSinceReferenceDate()));
}

void KeyedArchiver::encodeObject(std::string_view key, const Coding* object) {
    if (!object) return encodeNil(key);
    if (m_recording) return recordObject(key, *object);
    Uid uid = objectUid(*object);
    set(key, uidRef(uid));
}

// The list's UID is reserved before any element is encoded, and start marks where its element
// references begin, so nested lists stack in m_listRefs. A recording has no UIDs yet, so it
// returns an unused List.
KeyedArchiver::List KeyedArchiver::beginList() {
    if (m_recording) {
        put(Step::ListBegin);
        return {0, 0};
    }
    return {reserveObject(), m_listRefs.size()};
}

KeyedArchiver::Uid KeyedArchiver::completeCollection(Uid uid, CollectionKind kind,
                                                     std::span<const Ref> elements) {
    Uid cls = collectionClassUid(kind);
    const Entry fields[] = {{keyRef("$class"), uidRef(cls)},
                            {keyRef("NS.objects"), m_writer->addArray(elements)}};
    completeObject(uid, fields);
    return uid;
}

// A recorded list end carries its key and kind. Its elements were recorded before it, as
// ListObject or ListObjectAgain steps.
void KeyedArchiver::endList(std::string_view key, const List& list, CollectionKind kind) {
    if (m_recording) {
        putStep(Step::ListEnd, key);
        return put(static_cast<uint8_t>(kind));
    }
    set(key, listRef(list, kind));
}

// Only references from list.start onward belong to this list. Truncating afterwards leaves
// m_listRefs holding only the enclosing list's elements.
KeyedArchiver::Ref KeyedArchiver::listRef(const List& list, CollectionKind kind) {
    completeCollection(list.uid, kind, std::span(m_listRefs).subspan(list.start));
    m_listRefs.resize(list.start);
    return uidRef(list.uid);
}

// A recorded string list is a single Strings step holding the kind, the count and then each text,
// rather than one step per element.
template <class Strings>
void KeyedArchiver::encodeStringList(std::string_view key, const Strings& strings, CollectionKind kind) {
    if (m_recording) {
        putStep(Step::Strings, key);
        put(static_cast<uint8_t>(kind));
        put(static_cast<uint64_t>(strings.size()));
        for (const std::string& s : strings)
            putText(s);
        return;
    }
    const List list = beginList();
    for (const std::string& s : strings)
        m_listRefs.push_back(uidRef(stringUid(s)));
    endList(key, list, kind);
}

void KeyedArchiver::encodeStrings(std::string_view key, const std::vector<std::string>& strings,
                                  CollectionKind kind) {
    encodeStringList(key, strings, kind);
}

void KeyedArchiver::encodeStrings(std::string_view key, const std::set<std::string>& strings,
                                  CollectionKind kind) {
    encodeStringList(key, strings, kind);
}

namespace {

// Reads a recording's tape in the order it was written.
class TapeReader {
public:
    // Reads values from the current position in the order they were written. take copies the raw
    // bytes of the requested type.
    explicit TapeReader(std::string_view tape) : m_tape(tape) {}
    bool done() const { return m_at >= m_tape.size(); }
    template <class T> T take() {
        T value;
        std::memcpy(&value, m_tape.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string_view text() {
        const auto size = take<uint64_t>();
        std::string_view text = m_tape.substr(m_at, size);
        m_at += size;
        return text;
    }

private:
    std::string_view m_tape;
    size_t m_at = 0;
};

} // namespace

// Replays into a fresh direct archiver, so the archive is built exactly as encoding the objects
// directly would build it.
std::string KeyedArchiver::archive(const Recording& recording) {
    KeyedArchiver archiver;
    archiver.replay(recording);
    return archiver.finishEncoding();
}

// Makes the writer calls the recorded encodes would have made, in the same order, so the bytes are the
// same: each key's text is added where its first encode added it, after the value.
void KeyedArchiver::replay(const Recording& recording) {
    // All bits set marks a key not yet added to the writer. Each key's text is added the first
    // time replay uses it.
    constexpr Ref kNoKey = ~Ref{0};
    std::vector<Ref> keys(recording.m_keys.size(), kNoKey);
    auto key = [&](uint32_t index) {
        if (keys[index] == kNoKey) keys[index] = m_writer->addString(recording.m_keys[index]);
        return keys[index];
    };
    // The objects being encoded, innermost last: their UID, class, key (or none: a list element) and the
    // scope they were opened in.
    struct Open {
        Uid uid;
        uint32_t classIndex;
        std::optional<uint32_t> key;
        size_t outerScope;
    };
    std::vector<Open> objects;
    std::vector<List> lists;
    // The UID of each recorded object, in the order of the recording; and of each recorded class.
    std::vector<Uid> recordedUids;
    recordedUids.reserve(recording.m_objectCount);
    // Class UIDs are resolved lazily, with 0 meaning unset, since no class can have UID 0.
    std::vector<Uid> classUids(recording.m_classes.size(), 0);
    TapeReader tape(recording.m_tape.bytes());
    // An object's reference under its key, or as the next element of the innermost list.
    auto placeObject = [&](std::optional<uint32_t> keyIndex, Uid uid) {
        if (keyIndex)
            setRef(key(*keyIndex), uidRef(uid));
        else
            m_listRefs.push_back(uidRef(uid));
    };
    while (!tape.done()) {
        const auto step = tape.take<Step>();
        std::optional<uint32_t> keyIndex;
        // These four steps are written without a key. Every other step has putStep's key index
        // right after it.
        if (step != Step::ObjectEnd && step != Step::ListBegin && step != Step::ListObject &&
            step != Step::ListObjectAgain)
            keyIndex = tape.take<uint32_t>();
        switch (step) {
        case Step::Int64: {
            // The value is added to the writer before the key, matching the order of the calls
            // made by the direct encoders.
            const Ref value = m_writer->addInteger(tape.take<int64_t>());
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::Bool: {
            const Ref value = m_writer->addBool(tape.take<uint8_t>() != 0);
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::Double: {
            const Ref value = m_writer->addReal(tape.take<double>());
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::String: {
            const Ref value = uidRef(stringUid(tape.text()));
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::Date: {
            const Ref value = dateRef(tape.take<double>());
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::Nil:
            setRef(key(*keyIndex), uidRef(0));
            break;
        case Step::Object:
        case Step::ListObject: {
            // Its UID taken before its fields', as encoding the object takes it.
            const Uid uid = reserveObject();
            recordedUids.push_back(uid);
            // The class index follows the step and key on the tape. m_scopeStart is saved and
            // reset here as objectUid does.
            objects.push_back({uid, tape.take<uint32_t>(), keyIndex, m_scopeStart});
            m_scopeStart = m_fields.size();
            break;
        }
        case Step::ObjectAgain:
        case Step::ListObjectAgain:
            // The recorded number indexes recordedUids, because objects are numbered when recorded
            // and replayed in the same first-met order.
            placeObject(keyIndex, recordedUids[tape.take<uint32_t>()]);
            break;
        case Step::ObjectEnd: {
            const Open done = objects.back();
            objects.pop_back();
            Uid& cls = classUids[done.classIndex];
            // The class is resolved at the object's end, after its fields, just as classUid runs
            // after encodeWithCoder in direct mode.
            if (cls == 0) cls = classUid(recording.m_classes[done.classIndex]);
            closeObject(done.uid, cls, done.outerScope);
            // The reference is placed only once the object is closed, as encodeObject and
            // listObject do after objectUid returns.
            placeObject(done.key, done.uid);
            break;
        }
        case Step::ListBegin:
            lists.push_back(beginList());
            break;
        case Step::ListEnd: {
            // The kind byte was written by endList right after the key.
            const auto kind = static_cast<CollectionKind>(tape.take<uint8_t>());
            const Ref value = listRef(lists.back(), kind);
            lists.pop_back();
            setRef(key(*keyIndex), value);
            break;
        }
        case Step::Strings: {
            const auto kind = static_cast<CollectionKind>(tape.take<uint8_t>());
            const List list = beginList();
            // Each text becomes a string object in recorded order, and count is the number of
            // elements recorded.
            for (auto count = tape.take<uint64_t>(); count > 0; --count)
                m_listRefs.push_back(uidRef(stringUid(tape.text())));
            setRef(key(*keyIndex), listRef(list, kind));
            break;
        }
        }
    }
}

// The archiver name and the version 100000 are the fixed values of the NSKeyedArchiver format. The
// root dictionary is handed to the writer as the top object.
std::string KeyedArchiver::finishEncoding() {
    // "$top" holds the keys encoded outside any object: the whole field buffer by now.
    const Entry root[] = {
        {m_writer->addString("$archiver"), m_writer->addString("NSKeyedArchiver")},
        {m_writer->addString("$objects"), m_writer->addArray(m_objects)},
        {m_writer->addString("$top"), m_writer->addDictionary(m_fields)},
        {m_writer->addString("$version"), m_writer->addInteger(100000)},
    };
    return m_writer->finish(m_writer->addDictionary(root));
}

} // namespace platform
