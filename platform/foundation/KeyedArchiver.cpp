#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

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
    m_objects.emplace_back("$null");
    m_scopes.push_back(&m_top);
}

Value KeyedArchiver::uidValue(Uid uid) {
    return Value(Value::Dictionary{{"CF$UID", Value(static_cast<long long>(uid))}});
}

KeyedArchiver::Uid KeyedArchiver::reserveObject() {
    m_objects.emplace_back();
    return m_objects.size() - 1;
}

KeyedArchiver::Uid KeyedArchiver::classUid(const std::vector<std::string>& classNames) {
    const std::string& name = classNames.empty() ? std::string("NSObject") : classNames.front();
    if (auto it = m_classes.find(name); it != m_classes.end()) return it->second;
    Value::Array chain;
    for (const auto& n : classNames)
        chain.emplace_back(n);
    if (chain.empty()) chain.emplace_back(name);
    Uid uid = reserveObject();
    m_objects[uid] = Value(Value::Dictionary{{"$classname", name}, {"$classes", std::move(chain)}});
    m_classes.emplace(name, uid);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::stringUid(const std::string& s) {
    if (auto it = m_strings.find(s); it != m_strings.end()) return it->second;
    Uid uid = reserveObject();
    m_objects[uid] = Value(s);
    m_strings.emplace(s, uid);
    return uid;
}

KeyedArchiver::Uid KeyedArchiver::objectUid(const Coding& object) {
    if (auto it = m_encodedObjects.find(&object); it != m_encodedObjects.end()) return it->second;
    // Registered before the fields are written, so an object met again inside itself is referenced, not
    // written forever.
    Uid uid = reserveObject();
    m_encodedObjects.emplace(&object, uid);
    Value::Dictionary fields;
    m_scopes.push_back(&fields);
    object.encodeWithCoder(*this);
    m_scopes.pop_back();
    fields["$class"] = uidValue(classUid(object.archiveClassNames()));
    m_objects[uid] = Value(std::move(fields));
    return uid;
}

void KeyedArchiver::encodeInt64(const std::string& key, int64_t value) {
    scope()[key] = Value(static_cast<long long>(value));
}

void KeyedArchiver::encodeBool(const std::string& key, bool value) {
    scope()[key] = Value(value);
}

void KeyedArchiver::encodeDouble(const std::string& key, double value) {
    scope()[key] = Value(value);
}

void KeyedArchiver::encodeNil(const std::string& key) {
    scope()[key] = uidValue(0);
}

void KeyedArchiver::encodeString(const std::string& key, const std::optional<std::string>& value) {
    if (!value) return encodeNil(key);
    scope()[key] = uidValue(stringUid(*value));
}

void KeyedArchiver::encodeDate(const std::string& key, const std::optional<Date>& value) {
    if (!value) return encodeNil(key);
    Uid uid = reserveObject();
    Uid cls = classUid({"NSDate", "NSObject"});
    m_objects[uid] = Value(Value::Dictionary{{"$class", uidValue(cls)},
                                             {"NS.time", Value(value->timeIntervalSinceReferenceDate())}});
    scope()[key] = uidValue(uid);
}

void KeyedArchiver::encodeObject(const std::string& key, const Coding* object) {
    if (!object) return encodeNil(key);
    Uid uid = objectUid(*object);
    scope()[key] = uidValue(uid);
}

void KeyedArchiver::encodeObjectList(const std::string& key, const std::vector<const Coding*>& objects,
                                     CollectionKind kind) {
    Uid uid = reserveObject();
    Value::Array refs;
    refs.reserve(objects.size());
    for (const Coding* o : objects)
        if (o) refs.push_back(uidValue(objectUid(*o)));
    Uid cls = classUid(collectionClassNames(kind));
    m_objects[uid] = Value(Value::Dictionary{{"$class", uidValue(cls)}, {"NS.objects", std::move(refs)}});
    scope()[key] = uidValue(uid);
}

void KeyedArchiver::encodeStringList(const std::string& key, const std::vector<const std::string*>& strings,
                                     CollectionKind kind) {
    Uid uid = reserveObject();
    Value::Array refs;
    refs.reserve(strings.size());
    for (const std::string* s : strings)
        refs.push_back(uidValue(stringUid(*s)));
    Uid cls = classUid(collectionClassNames(kind));
    m_objects[uid] = Value(Value::Dictionary{{"$class", uidValue(cls)}, {"NS.objects", std::move(refs)}});
    scope()[key] = uidValue(uid);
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
    // Moved in one by one: an initializer list would copy the whole object table.
    Value::Dictionary root;
    root.emplace("$archiver", "NSKeyedArchiver");
    root.emplace("$version", 100000);
    root.emplace("$top", Value(std::move(m_top)));
    root.emplace("$objects", Value(std::move(m_objects)));
    m_top.clear();
    m_objects.clear();
    return binaryPropertyList(Value(std::move(root)));
}

} // namespace platform
