#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

// A reference is a UID; the XML flavour of the format writes it as {"CF$UID": n}, and so does our
// property-list reader for both flavours.
std::optional<uint64_t> uidOf(const Value& value) {
    const auto* dict = value.asDictionary();
    if (!dict || dict->size() != 1) return std::nullopt;
    const Value* n = value.find("CF$UID");
    if (!n || n->type() != Value::Type::Integer) return std::nullopt;
    int64_t i = *n->asInteger();
    if (i < 0) return std::nullopt;
    return static_cast<uint64_t>(i);
}

bool isCollectionClass(const std::string& name) {
    return name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet";
}

} // namespace

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<Value> root, const Registry& registry)
    : m_root(std::move(root)), m_registry(&registry) {
    m_objects = m_root->find("$objects")->asArray();
    m_scopes.push_back(m_root->find("$top")->asDictionary());
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::string_view bytes, const Registry& registry) {
    auto parsed = parsePropertyList(bytes);
    if (!parsed) return std::nullopt;
    const Value* objects = parsed->find("$objects");
    const Value* top = parsed->find("$top");
    if (!objects || !objects->asArray() || !top || !top->asDictionary()) return std::nullopt;
    return KeyedUnarchiver(std::make_unique<Value>(std::move(*parsed)), registry);
}

std::optional<std::vector<std::shared_ptr<Coding>>>
KeyedUnarchiver::unarchiveObjects(std::string_view bytes, const std::string& rootKey,
                                  const Registry& registry) {
    auto unarchiver = open(bytes, registry);
    if (!unarchiver) return std::nullopt;
    auto objects = unarchiver->decodeObjects(rootKey);
    if (unarchiver->failed()) return std::nullopt;
    return objects;
}

const Value* KeyedUnarchiver::field(const std::string& key) const {
    if (m_failed) return nullptr;
    const Value::Dictionary* scope = m_scopes.back();
    auto it = scope->find(key);
    return it == scope->end() ? nullptr : &it->second;
}

const Value* KeyedUnarchiver::resolve(const Value* reference) {
    if (!reference || m_failed) return nullptr;
    auto uid = uidOf(*reference);
    if (!uid || *uid == 0) return nullptr;
    if (*uid >= m_objects->size()) {
        m_failed = true;
        return nullptr;
    }
    return &(*m_objects)[*uid];
}

std::optional<std::string> KeyedUnarchiver::stringObject(const Value& object) {
    if (const auto* s = object.asString()) return *s;
    // The mutable-string form.
    if (const Value* inner = object.find("NS.string"))
        if (const auto* s = inner->asString()) return *s;
    return std::nullopt;
}

std::optional<std::string> KeyedUnarchiver::className(const Value& object) {
    const Value* descriptor = resolve(object.find("$class"));
    if (!descriptor) return std::nullopt;
    const Value* name = descriptor->find("$classname");
    if (!name || !name->asString()) return std::nullopt;
    return *name->asString();
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    return field(key) != nullptr;
}

int64_t KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const Value* v = field(key);
    return v ? v->asInteger().value_or(0) : 0;
}

bool KeyedUnarchiver::decodeBool(const std::string& key) const {
    const Value* v = field(key);
    return v ? v->asBool().value_or(false) : false;
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const Value* v = field(key);
    return v ? v->asReal().value_or(0) : 0;
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) {
    const Value* v = field(key);
    if (!v) return std::nullopt;
    if (const auto* inlineString = v->asString()) return *inlineString;
    const Value* object = resolve(v);
    return object ? stringObject(*object) : std::nullopt;
}

std::optional<Date> KeyedUnarchiver::decodeDate(const std::string& key) {
    const Value* object = resolve(field(key));
    if (!object) return std::nullopt;
    const Value* time = object->find("NS.time");
    if (!time) return std::nullopt;
    auto seconds = time->asReal();
    // A NaN would break every ordering by date later on.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return Date(*seconds);
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeInstance(const Value* reference, std::string* unknownClass) {
    if (!reference || m_failed) return nullptr;
    auto uid = uidOf(*reference);
    const Value* object = resolve(reference);
    if (!object) return nullptr;
    if (auto it = m_decoded.find(*uid); it != m_decoded.end()) return it->second;
    if (m_inProgress.count(*uid)) { // an object inside itself
        m_failed = true;
        return nullptr;
    }
    auto name = className(*object);
    if (!name) return nullptr;
    const Factory* factory = m_registry->find(*name);
    if (!factory) {
        if (unknownClass && !isCollectionClass(*name)) *unknownClass = *name;
        return nullptr;
    }
    if (static_cast<int>(m_scopes.size()) > kMaxDepth) {
        m_failed = true;
        return nullptr;
    }
    m_inProgress.insert(*uid);
    m_scopes.push_back(object->asDictionary());
    std::shared_ptr<Coding> result = (*factory)(*this);
    m_scopes.pop_back();
    m_inProgress.erase(*uid);
    if (m_failed) return nullptr;
    m_decoded.emplace(*uid, result);
    return result;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeObject(const std::string& key) {
    return decodeInstance(field(key), nullptr);
}

const Value::Array* KeyedUnarchiver::collectionElements(const Value* reference) {
    const Value* object = resolve(reference);
    if (!object) return nullptr;
    auto name = className(*object);
    if (!name || !isCollectionClass(*name)) return nullptr;
    const Value* elements = object->find("NS.objects");
    return elements ? elements->asArray() : nullptr;
}

std::optional<std::vector<std::shared_ptr<Coding>>> KeyedUnarchiver::decodeObjects(const std::string& key) {
    const Value::Array* elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    std::vector<std::shared_ptr<Coding>> objects;
    objects.reserve(elements->size());
    size_t leftOut = 0;
    std::string unknownClass;
    for (const Value& element : *elements) {
        auto object = decodeInstance(&element, &unknownClass);
        if (m_failed) return std::nullopt;
        if (object) {
            objects.push_back(std::move(object));
        } else {
            ++leftOut;
        }
    }
    if (leftOut > 0)
        log("keyed archive: left out %zu element(s) of \"%s\" that are no known objects%s%s", leftOut,
            key.c_str(), unknownClass.empty() ? "" : ", e.g. of class ", unknownClass.c_str());
    return objects;
}

std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStrings(const std::string& key) {
    const Value::Array* elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(elements->size());
    for (const Value& element : *elements) {
        const Value* object = resolve(&element);
        if (m_failed) return std::nullopt;
        if (!object) continue;
        if (auto s = stringObject(*object)) strings.push_back(std::move(*s));
    }
    return strings;
}

} // namespace platform
