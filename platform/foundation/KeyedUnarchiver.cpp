#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

bool isCollectionClass(const std::string& name) {
    return name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet";
}

} // namespace

KeyedUnarchiver::KeyedUnarchiver(BinaryPlistView view, uint64_t objects, uint64_t top,
                                 const Registry& registry)
    : m_view(std::make_unique<BinaryPlistView>(std::move(view))), m_objects(objects),
      m_objectCount(m_view->count(objects)), m_registry(&registry) {
    m_scopes.push_back({top});
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::string_view bytes, const Registry& registry) {
    // Binary archives are read where they lie; an XML one is checked and parsed, then read the same way.
    std::optional<BinaryPlistView> view;
    if (bytes.starts_with("bplist00")) {
        view = BinaryPlistView::open(bytes);
    } else if (auto parsed = parsePropertyList(bytes)) {
        view = BinaryPlistView::open(binaryPropertyList(*parsed));
    }
    if (!view) return std::nullopt;
    auto objects = view->find(view->top(), "$objects");
    auto top = view->find(view->top(), "$top");
    if (!objects || view->kind(*objects) != BinaryPlistView::Kind::Array || !top ||
        view->kind(*top) != BinaryPlistView::Kind::Dictionary)
        return std::nullopt;
    return KeyedUnarchiver(std::move(*view), *objects, *top, registry);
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

KeyedUnarchiver::Index KeyedUnarchiver::field(std::string_view key) const {
    if (m_failed) return std::nullopt;
    const Scope& scope = m_scopes.back();
    return m_view->find(scope.object, key, scope.nextKey);
}

KeyedUnarchiver::Index KeyedUnarchiver::uidOf(uint64_t value) const {
    if (auto uid = m_view->uid(value)) return uid;
    // The XML flavour's form, which a binary list may carry as well.
    if (m_view->kind(value) != BinaryPlistView::Kind::Dictionary || m_view->count(value) != 1)
        return std::nullopt;
    auto n = m_view->find(value, kPropertyListUidKey);
    if (!n || m_view->kind(*n) != BinaryPlistView::Kind::Integer) return std::nullopt;
    const int64_t i = *m_view->integer(*n);
    if (i < 0) return std::nullopt;
    return static_cast<uint64_t>(i);
}

KeyedUnarchiver::Index KeyedUnarchiver::resolve(Index reference) {
    if (!reference || m_failed) return std::nullopt;
    auto uid = uidOf(*reference);
    if (!uid || *uid == 0) return std::nullopt;
    if (*uid >= m_objectCount) {
        m_failed = true;
        return std::nullopt;
    }
    return m_view->element(m_objects, *uid);
}

std::optional<std::string> KeyedUnarchiver::stringObject(uint64_t object) const {
    if (auto s = m_view->string(object)) return s;
    // The mutable-string form.
    if (auto inner = m_view->find(object, "NS.string")) return m_view->string(*inner);
    return std::nullopt;
}

const std::string* KeyedUnarchiver::className(uint64_t object) {
    auto descriptorRef = m_view->find(object, "$class");
    if (!descriptorRef) return nullptr;
    auto descriptor = resolve(descriptorRef);
    if (!descriptor) return nullptr;
    auto it = m_classNames.find(*descriptor);
    if (it == m_classNames.end()) {
        std::optional<std::string> name;
        if (auto n = m_view->find(*descriptor, "$classname")) name = m_view->string(*n);
        it = m_classNames.emplace(*descriptor, std::move(name)).first;
    }
    return it->second ? &*it->second : nullptr;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return field(key).has_value();
}

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) const {
    auto v = field(key);
    return v ? m_view->integer(*v).value_or(0) : 0;
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const {
    auto v = field(key);
    return v ? m_view->boolean(*v).value_or(false) : false;
}

double KeyedUnarchiver::decodeDouble(std::string_view key) const {
    auto v = field(key);
    return v ? m_view->real(*v).value_or(0) : 0;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
    auto v = field(key);
    if (!v) return std::nullopt;
    if (auto inlineString = m_view->string(*v)) return inlineString;
    auto object = resolve(v);
    return object ? stringObject(*object) : std::nullopt;
}

std::optional<Date> KeyedUnarchiver::decodeDate(std::string_view key) {
    auto object = resolve(field(key));
    if (!object) return std::nullopt;
    auto time = m_view->find(*object, "NS.time");
    if (!time) return std::nullopt;
    auto seconds = m_view->real(*time);
    // A NaN would break every ordering by date later on.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return Date(*seconds);
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeInstance(Index reference, std::string* unknownClass) {
    if (!reference || m_failed) return nullptr;
    auto uid = uidOf(*reference);
    auto object = resolve(reference);
    if (!object) return nullptr;
    if (m_decoded.empty()) {
        m_decoded.resize(m_objectCount);
        m_inProgress.resize(m_objectCount);
    }
    if (m_decoded[*uid]) return m_decoded[*uid];
    if (m_inProgress[*uid]) { // an object inside itself
        m_failed = true;
        return nullptr;
    }
    const std::string* name = className(*object);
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
    if (m_view->kind(*object) != BinaryPlistView::Kind::Dictionary) return nullptr;
    m_inProgress[*uid] = true;
    m_scopes.push_back({*object});
    std::shared_ptr<Coding> result = (*factory)(*this);
    m_scopes.pop_back();
    m_inProgress[*uid] = false;
    if (m_failed) return nullptr;
    m_decoded[*uid] = result;
    return result;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeObject(std::string_view key) {
    return decodeInstance(field(key), nullptr);
}

KeyedUnarchiver::Index KeyedUnarchiver::collectionElements(Index reference) {
    auto object = resolve(reference);
    if (!object) return std::nullopt;
    const std::string* name = className(*object);
    if (!name || !isCollectionClass(*name)) return std::nullopt;
    auto elements = m_view->find(*object, "NS.objects");
    if (!elements) return std::nullopt;
    const auto kind = m_view->kind(*elements);
    if (kind != BinaryPlistView::Kind::Array && kind != BinaryPlistView::Kind::Set) return std::nullopt;
    return elements;
}

std::optional<std::vector<std::shared_ptr<Coding>>> KeyedUnarchiver::decodeObjects(std::string_view key) {
    auto elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    const uint64_t count = m_view->count(*elements);
    std::vector<std::shared_ptr<Coding>> objects;
    objects.reserve(count);
    size_t leftOut = 0;
    std::string unknownClass;
    for (uint64_t i = 0; i < count; ++i) {
        auto object = decodeInstance(m_view->element(*elements, i), &unknownClass);
        if (m_failed) return std::nullopt;
        if (object) {
            objects.push_back(std::move(object));
        } else {
            ++leftOut;
        }
    }
    if (leftOut > 0)
        log("keyed archive: left out %zu element(s) of \"%s\" that are no known objects%s%s", leftOut,
            std::string(key).c_str(), unknownClass.empty() ? "" : ", e.g. of class ", unknownClass.c_str());
    return objects;
}

std::optional<size_t> KeyedUnarchiver::countObjects(std::string_view key) {
    auto elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    return static_cast<size_t>(m_view->count(*elements));
}

std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStrings(std::string_view key) {
    auto elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    const uint64_t count = m_view->count(*elements);
    std::vector<std::string> strings;
    strings.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        auto object = resolve(m_view->element(*elements, i));
        if (m_failed) return std::nullopt;
        if (!object) continue;
        if (auto s = stringObject(*object)) strings.push_back(std::move(*s));
    }
    return strings;
}

} // namespace platform
