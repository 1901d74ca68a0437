#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>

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
    m_scopes.push_back(&m_top);
}

void KeyedArchiver::set(Fields& fields, const std::string& key, Ref value) {
    Ref name = m_writer.addString(key);
    // Equal texts share one reference, so a key encoded again is found by it.
    for (auto& [k, v] : fields) {
        if (k == name) {
            v = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

KeyedArchiver::Uid KeyedArchiver::reserveObject() {
    m_objects.emplace_back();
    return static_cast<Uid>(m_objects.size() - 1);
}

KeyedArchiver::Uid KeyedArchiver::completeObject(Uid uid, Fields fields) {
    m_objects[uid] = m_writer.addDictionary(fields);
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
    return completeObject(uid, {{m_writer.addString("$classname"), m_writer.addString(name)},
                                {m_writer.addString("$classes"), m_writer.addArray(chain)}});
}

KeyedArchiver::Uid KeyedArchiver::stringUid(const std::string& s) {
    // The writer already finds equal texts; its reference names the text's entry here.
    Ref text = m_writer.addString(s);
    if (text < m_stringUids.size() && m_stringUids[text] != 0) return m_stringUids[text];
    Uid uid = reserveObject();
    m_objects[uid] = text;
    if (text >= m_stringUids.size()) m_stringUids.resize(std::max<size_t>(text + 1, m_stringUids.size() * 2));
    m_stringUids[text] = uid;
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::objectUid(const Coding& object) {
    if (auto it = m_encodedObjects.find(&object); it != m_encodedObjects.end()) return it->second;
    // Registered before the fields are written, so an object met again inside itself is referenced, not
    // written forever.
    Uid uid = reserveObject();
    m_encodedObjects.emplace(&object, uid);
    Fields fields;
    m_scopes.push_back(&fields);
    object.encodeWithCoder(*this);
    m_scopes.pop_back();
    set(fields, "$class", uidRef(classUid(object.archiveClassNames())));
    return completeObject(uid, std::move(fields));
}

void KeyedArchiver::encodeInt64(const std::string& key, int64_t value) {
    set(scope(), key, m_writer.addInteger(value));
}

void KeyedArchiver::encodeBool(const std::string& key, bool value) {
    set(scope(), key, m_writer.addBool(value));
}

void KeyedArchiver::encodeDouble(const std::string& key, double value) {
    set(scope(), key, m_writer.addReal(value));
}

void KeyedArchiver::encodeNil(const std::string& key) {
    set(scope(), key, uidRef(0));
}

void KeyedArchiver::encodeString(const std::string& key, const std::optional<std::string>& value) {
    if (!value) return encodeNil(key);
    set(scope(), key, uidRef(stringUid(*value)));
}

void KeyedArchiver::encodeDate(const std::string& key, const std::optional<Date>& value) {
    if (!value) return encodeNil(key);
    static const std::vector<std::string> dateClassNames{"NSDate", "NSObject"};
    Uid uid = reserveObject();
    Uid cls = classUid(dateClassNames);
    completeObject(
        uid, {{m_writer.addString("$class"), uidRef(cls)},
              {m_writer.addString("NS.time"), m_writer.addReal(value->timeIntervalSinceReferenceDate())}});
    set(scope(), key, uidRef(uid));
}

void KeyedArchiver::encodeObject(const std::string& key, const Coding* object) {
    if (!object) return encodeNil(key);
    Uid uid = objectUid(*object);
    set(scope(), key, uidRef(uid));
}

void KeyedArchiver::encodeObjectList(const std::string& key, const std::vector<const Coding*>& objects,
                                     CollectionKind kind) {
    Uid uid = reserveObject();
    std::vector<Ref> refs;
    refs.reserve(objects.size());
    for (const Coding* o : objects)
        if (o) refs.push_back(uidRef(objectUid(*o)));
    Uid cls = classUid(collectionClassNames(kind));
    completeObject(uid, {{m_writer.addString("$class"), uidRef(cls)},
                         {m_writer.addString("NS.objects"), m_writer.addArray(refs)}});
    set(scope(), key, uidRef(uid));
}

void KeyedArchiver::encodeStringList(const std::string& key, const std::vector<const std::string*>& strings,
                                     CollectionKind kind) {
    Uid uid = reserveObject();
    std::vector<Ref> refs;
    refs.reserve(strings.size());
    for (const std::string* s : strings)
        refs.push_back(uidRef(stringUid(*s)));
    Uid cls = classUid(collectionClassNames(kind));
    completeObject(uid, {{m_writer.addString("$class"), uidRef(cls)},
                         {m_writer.addString("NS.objects"), m_writer.addArray(refs)}});
    set(scope(), key, uidRef(uid));
}

void KeyedArchiver::encodeStrings(const std::string& key, const std::vector<std::string>& strings,
                                  CollectionKind kind) {
    std::vector<const std::string*> raw;
    raw.reserve(strings.size());
    for (const auto& s : strings)
        raw.push_back(&s);
    encodeStringList(key, raw, kind);
}

void KeyedArchiver::encodeStrings(const std::string& key, const std::set<std::string>& strings,
                                  CollectionKind kind) {
    std::vector<const std::string*> raw;
    raw.reserve(strings.size());
    for (const auto& s : strings)
        raw.push_back(&s);
    encodeStringList(key, raw, kind);
}

std::string KeyedArchiver::finishEncoding() {
    BinaryPlistWriter::Entry root[] = {
        {m_writer.addString("$archiver"), m_writer.addString("NSKeyedArchiver")},
        {m_writer.addString("$objects"), m_writer.addArray(m_objects)},
        {m_writer.addString("$top"), m_writer.addDictionary(m_top)},
        {m_writer.addString("$version"), m_writer.addInteger(100000)},
    };
    return m_writer.finish(m_writer.addDictionary(root));
}

} // namespace platform
