#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>
#include <typeinfo>

namespace platform {

namespace {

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
    return mutableArray;
}

} // namespace

KeyedArchiver::KeyedArchiver() {
    m_objects.push_back(m_writer.addString("$null"));
}

KeyedArchiver::Ref KeyedArchiver::keyRef(std::string_view key) {
    const auto address = reinterpret_cast<uintptr_t>(key.data());
    KnownKey& known = m_knownKeys[(address * 0x9E3779B97F4A7C15ull) >> 58];
    if (known.filled && known.data == key.data() && known.text == key) return known.ref;
    known.filled = true;
    known.data = key.data();
    known.text.assign(key);
    known.ref = m_writer.addString(key);
    return known.ref;
}

void KeyedArchiver::set(std::string_view key, Ref value) {
    Ref name = keyRef(key);
    // Equal texts share one reference, so a key encoded again is found by it.
    for (auto field = m_fields.begin() + static_cast<std::ptrdiff_t>(m_scopeStart); field != m_fields.end();
         ++field) {
        if (field->first == name) {
            field->second = value;
            return;
        }
    }
    m_fields.emplace_back(name, value);
}

KeyedArchiver::Uid KeyedArchiver::reserveObject() {
    m_objects.emplace_back();
    return static_cast<Uid>(m_objects.size() - 1);
}

KeyedArchiver::Uid KeyedArchiver::classUid(const Coding& object) {
    const std::type_index type(typeid(object));
    for (const auto& [known, uid] : m_classesByType)
        if (known == type) return uid;
    Uid uid = classUid(object.archiveClassNames());
    m_classesByType.emplace_back(type, uid);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::classUid(const std::vector<std::string>& classNames) {
    const std::string& name = classNames.empty() ? std::string("NSObject") : classNames.front();
    if (auto it = m_classes.find(name); it != m_classes.end()) return it->second;
    std::vector<Ref> chain;
    for (const auto& n : classNames)
        chain.push_back(m_writer.addString(n));
    if (chain.empty()) chain.push_back(m_writer.addString(name));
    Uid uid = reserveObject();
    m_classes.emplace(name, uid);
    const Entry fields[] = {{keyRef("$classname"), m_writer.addString(name)},
                            {keyRef("$classes"), m_writer.addArray(chain)}};
    completeObject(uid, fields);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::stringUid(std::string_view s) {
    // The writer already finds equal texts; its reference names the text's entry here.
    Ref text = m_writer.addString(s);
    if (text < m_stringUids.size() && m_stringUids[text] != 0) return m_stringUids[text];
    Uid uid = reserveObject();
    m_objects[uid] = text;
    if (text >= m_stringUids.size()) m_stringUids.resize(std::max<size_t>(text + 1, m_stringUids.size() * 2));
    m_stringUids[text] = uid;
    return uid;
}

void KeyedArchiver::Buffers::clear() {
    objects.clear();
    fields.clear();
    listRefs.clear();
    stringUids.clear();
    // A thread encoding the same large archive again starts at the size it needed last time.
    encoded.assign(std::max<size_t>(256, encoded.size()), {nullptr, 0});
    encodedCount = 0;
}

size_t KeyedArchiver::Buffers::capacityBytes() const {
    return objects.capacity() * sizeof(Ref) + fields.capacity() * sizeof(Entry) +
           listRefs.capacity() * sizeof(Ref) + stringUids.capacity() * sizeof(Uid) +
           encoded.capacity() * sizeof(encoded[0]);
}

KeyedArchiver::Uid& KeyedArchiver::encodedUid(const Coding& object, bool& added) {
    auto& table = m_buffers->encoded;
    if ((m_buffers->encodedCount + 1) * 2 > table.size()) {
        std::vector<std::pair<const Coding*, Uid>> old(table.size() * 2, {nullptr, 0});
        old.swap(table);
        m_buffers->encodedCount = 0;
        for (const auto& [o, uid] : old) {
            if (!o) continue;
            bool again = false;
            encodedUid(*o, again) = uid;
        }
    }
    const size_t mask = table.size() - 1;
    const auto address = reinterpret_cast<uintptr_t>(&object);
    // Objects made one after the other lie near each other, and so do their slots: the address itself,
    // each 64 KiB block moved to a place of its own in the table.
    const uint64_t block = (address >> 16) * 0x9E3779B97F4A7C15ull >> 32;
    for (size_t i = static_cast<size_t>((address >> 4) + block) & mask;; i = (i + 1) & mask) {
        auto& slot = table[i];
        if (slot.first == &object) {
            added = false;
            return slot.second;
        }
        if (!slot.first) {
            slot.first = &object;
            ++m_buffers->encodedCount;
            added = true;
            return slot.second;
        }
    }
}

KeyedArchiver::Uid KeyedArchiver::objectUid(const Coding& object) {
    bool added = false;
    Uid& known = encodedUid(object, added);
    if (!added) return known;
    // Registered before the fields are written, so an object met again inside itself is referenced, not
    // written forever.
    Uid uid = reserveObject();
    known = uid;
    const size_t outer = m_scopeStart;
    m_scopeStart = m_fields.size();
    object.encodeWithCoder(*this);
    set("$class", uidRef(classUid(object)));
    completeObject(uid, std::span(m_fields).subspan(m_scopeStart));
    m_fields.resize(m_scopeStart);
    m_scopeStart = outer;
    return uid;
}

void KeyedArchiver::encodeInt64(std::string_view key, int64_t value) {
    set(key, m_writer.addInteger(value));
}

void KeyedArchiver::encodeBool(std::string_view key, bool value) {
    set(key, m_writer.addBool(value));
}

void KeyedArchiver::encodeDouble(std::string_view key, double value) {
    set(key, m_writer.addReal(value));
}

void KeyedArchiver::encodeNil(std::string_view key) {
    set(key, uidRef(0));
}

void KeyedArchiver::encodeString(std::string_view key, const std::optional<std::string>& value) {
    if (!value) return encodeNil(key);
    set(key, uidRef(stringUid(*value)));
}

void KeyedArchiver::encodeDate(std::string_view key, const std::optional<Date>& value) {
    if (!value) return encodeNil(key);
    static const std::vector<std::string> dateClassNames{"NSDate", "NSObject"};
    Uid uid = reserveObject();
    Uid cls = classUid(dateClassNames);
    const Entry fields[] = {{keyRef("$class"), uidRef(cls)},
                            {keyRef("NS.time"), m_writer.addReal(value->timeIntervalSinceReferenceDate())}};
    completeObject(uid, fields);
    set(key, uidRef(uid));
}

void KeyedArchiver::encodeObject(std::string_view key, const Coding* object) {
    if (!object) return encodeNil(key);
    Uid uid = objectUid(*object);
    set(key, uidRef(uid));
}

KeyedArchiver::List KeyedArchiver::beginList() {
    return {reserveObject(), m_listRefs.size()};
}

KeyedArchiver::Uid KeyedArchiver::completeCollection(Uid uid, CollectionKind kind,
                                                     std::span<const Ref> elements) {
    Uid cls = classUid(collectionClassNames(kind));
    const Entry fields[] = {{keyRef("$class"), uidRef(cls)},
                            {keyRef("NS.objects"), m_writer.addArray(elements)}};
    completeObject(uid, fields);
    return uid;
}

void KeyedArchiver::endList(std::string_view key, const List& list, CollectionKind kind) {
    completeCollection(list.uid, kind, std::span(m_listRefs).subspan(list.start));
    m_listRefs.resize(list.start);
    set(key, uidRef(list.uid));
}

template <class Strings>
void KeyedArchiver::encodeStringList(std::string_view key, const Strings& strings, CollectionKind kind) {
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

std::string KeyedArchiver::finishEncoding() {
    // "$top" holds the keys encoded outside any object: the whole field buffer by now.
    const Entry root[] = {
        {m_writer.addString("$archiver"), m_writer.addString("NSKeyedArchiver")},
        {m_writer.addString("$objects"), m_writer.addArray(m_objects)},
        {m_writer.addString("$top"), m_writer.addDictionary(m_fields)},
        {m_writer.addString("$version"), m_writer.addInteger(100000)},
    };
    return m_writer.finish(m_writer.addDictionary(root));
}

} // namespace platform
