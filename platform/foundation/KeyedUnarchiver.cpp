/*
 * Reads a keyed archive through a BinaryPlistView: open finds "$objects" and "$top", and the
 * unarchiver keeps a stack of scopes whose last entry is the dictionary that the decode calls read
 * their keys from. Values under a key are UIDs resolved into entries of "$objects". decodeInstance
 * looks up the class descriptor, pushes the object as a new scope, calls the registered factory
 * and caches the result by UID, so an object referenced twice comes back as the same pointer. A
 * UID past the table, a cycle or nesting past kMaxDepth sets m_failed, after which every lookup
 * gives nothing.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

// classOf marks descriptors with these names, so a collection met where an object was expected
// reads as nil without being reported as an unknown class.
bool isCollectionClass(const std::string& name) {
    return name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet";
}

} // namespace

KeyedUnarchiver::KeyedUnarchiver(BinaryPlistView view, uint64_t objects, uint64_t top,
                                 const Registry& registry)
    : m_view(std::make_unique<BinaryPlistView>(std::move(view))), m_objects(objects),
      m_objectCount(m_view->count(objects)), m_registry(&registry) {
    // "$top" is the first scope, so root keys are read through field() exactly like an object's
    // fields.
    m_scopes.push_back({top});
}

namespace {

std::optional<BinaryPlistView> viewOf(std::string_view bytes) {
    // Binary archives are read where they lie; an XML one is checked and parsed, then read the same way.
    if (bytes.starts_with("bplist00")) return BinaryPlistView::open(bytes);
    if (auto parsed = parsePropertyList(bytes)) return BinaryPlistView::open(binaryPropertyList(*parsed));
    return std::nullopt;
}

std::optional<BinaryPlistView> viewOf(std::string&& bytes) {
    // Only the binary form is handed over as the moved string itself; anything else goes through
    // the view overload, which parses XML text.
    if (bytes.starts_with("bplist00")) return BinaryPlistView::open(std::move(bytes));
    return viewOf(std::string_view(bytes));
}

} // namespace

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::optional<BinaryPlistView> view,
                                                     const Registry& registry) {
    // A missing view means the bytes were neither a binary list nor parsable XML.
    if (!view) return std::nullopt;
    auto objects = view->find(view->top(), "$objects");
    auto top = view->find(view->top(), "$top");
    // Every later lookup assumes "$objects" is an array and "$top" a dictionary, so both are
    // checked once here.
    if (!objects || view->kind(*objects) != BinaryPlistView::Kind::Array || !top ||
        view->kind(*top) != BinaryPlistView::Kind::Dictionary)
        return std::nullopt;
    return KeyedUnarchiver(std::move(*view), *objects, *top, registry);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::string_view bytes, const Registry& registry) {
    return open(viewOf(bytes), registry);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::string&& bytes, const Registry& registry) {
    return open(viewOf(std::move(bytes)), registry);
}

std::optional<std::vector<std::shared_ptr<Coding>>>
KeyedUnarchiver::unarchiveObjects(std::optional<KeyedUnarchiver> unarchiver, const std::string& rootKey) {
    if (!unarchiver) return std::nullopt;
    auto objects = unarchiver->decodeObjects(rootKey);
    // Damage found while reading the list gives nothing, even though some elements were decoded.
    if (unarchiver->failed()) return std::nullopt;
    return objects;
}

std::optional<std::vector<std::shared_ptr<Coding>>>
KeyedUnarchiver::unarchiveObjects(std::string_view bytes, const std::string& rootKey,
                                  const Registry& registry) {
    return unarchiveObjects(open(bytes, registry), rootKey);
}

std::optional<std::vector<std::shared_ptr<Coding>>>
KeyedUnarchiver::unarchiveObjects(std::string&& bytes, const std::string& rootKey, const Registry& registry) {
    return unarchiveObjects(open(std::move(bytes), registry), rootKey);
}

KeyedUnarchiver::Index KeyedUnarchiver::field(std::string_view key) const {
    if (m_failed) return std::nullopt;
    const Scope& scope = m_scopes.back();
    // nextKey is mutable and passed by reference, so member can move it along and the next key of
    // the same scope is looked for from there.
    return lookUp(scope.object, key, scope.nextKey);
}

KeyedUnarchiver::Index KeyedUnarchiver::lookUp(uint64_t dictionary, std::string_view key,
                                               uint64_t& next) const {
    const uint64_t value = m_view->member(dictionary, key, next);
    // kNoObject is how the view reports a missing key.
    if (value == BinaryPlistView::kNoObject) return std::nullopt;
    return value;
}

KeyedUnarchiver::Index KeyedUnarchiver::uidOf(uint64_t value) const {
    // A native UID is taken as it is; otherwise only a one-member dictionary with a non-negative
    // integer counts, e.g. {"CF$UID": 5} gives 5, while {"CF$UID": -1} or a two-key dictionary
    // gives nothing.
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
    // A value that is no UID reads as absent without failing the archive; only a UID past the
    // table fails it.
    return uid ? objectAt(*uid) : std::nullopt;
}

KeyedUnarchiver::Index KeyedUnarchiver::objectAt(uint64_t uid) {
    if (uid == 0 || m_failed) return std::nullopt;
    // UID 0 ("$null") was answered above; with 10 objects UID 9 is the last entry and UID 10 fails
    // the whole archive.
    if (uid >= m_objectCount) {
        m_failed = true;
        return std::nullopt;
    }
    return m_view->element(m_objects, uid);
}

std::optional<std::string_view> KeyedUnarchiver::stringObject(uint64_t object, std::string& scratch) const {
    if (auto s = m_view->string(object, scratch)) return s;
    // The mutable-string form.
    if (auto inner = lookUp(object, "NS.string")) return m_view->string(*inner, scratch);
    return std::nullopt;
}

const KeyedUnarchiver::ClassInfo* KeyedUnarchiver::classOf(uint64_t object) {
    // Written after the fields of an object (and first in a collection, which has one more key).
    uint64_t last = m_view->count(object) - 1;
    auto descriptor = resolve(lookUp(object, "$class", last));
    if (!descriptor) return nullptr;
    // The recent slot is the descriptor index modulo 8, e.g. descriptor 19 uses slot 3; a pointer
    // into the unordered_map stays valid when the map rehashes.
    auto& recent = m_recentClasses[*descriptor % m_recentClasses.size()];
    if (recent.second && recent.first == *descriptor) return recent.second;
    auto [it, added] = m_classes.try_emplace(*descriptor);
    ClassInfo& info = it->second;
    if (added) {
        // A descriptor without a string "$classname" keeps an empty name, so its objects read as
        // nil.
        if (auto n = lookUp(*descriptor, "$classname")) info.name = m_view->string(*n);
        if (info.name) {
            info.factory = m_registry->find(*info.name);
            info.collection = isCollectionClass(*info.name);
        }
    }
    recent = {*descriptor, &info};
    return &info;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return field(key).has_value();
}

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) const {
    auto v = field(key);
    // A value of another kind reads as 0 through value_or, just as a missing key does.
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
    std::string scratch;
    // The text may stand inline under the key; only otherwise is it followed as a UID to a text
    // object.
    if (auto inlineString = m_view->string(*v, scratch)) return std::string(*inlineString);
    auto object = resolve(v);
    if (!object) return std::nullopt;
    auto text = stringObject(*object, scratch);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<Date> KeyedUnarchiver::decodeDate(std::string_view key) {
    auto object = resolve(field(key));
    if (!object) return std::nullopt;
    auto time = lookUp(*object, "NS.time");
    if (!time) return std::nullopt;
    auto seconds = m_view->real(*time);
    // A NaN would break every ordering by date later on.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return Date(*seconds);
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeInstance(Index reference, std::string* unknownClass) {
    if (!reference || m_failed) return nullptr;
    auto uid = uidOf(*reference);
    auto object = uid ? objectAt(*uid) : std::nullopt;
    if (!object) return nullptr;
    // The cache and the in-progress flags are sized to the object table on the first object
    // decoded.
    if (m_decoded.empty()) {
        m_decoded.resize(m_objectCount);
        m_inProgress.resize(m_objectCount);
    }
    if (m_decoded[*uid]) return m_decoded[*uid];
    // Set while this object's factory runs, so an object that reaches itself through its own
    // fields fails the archive instead of recursing.
    if (m_inProgress[*uid]) { // an object inside itself
        m_failed = true;
        return nullptr;
    }
    const ClassInfo* info = classOf(*object);
    if (!info || !info->name) return nullptr;
    const Factory* factory = info->factory;
    if (!factory) {
        // unknownClass is overwritten each time, so the caller keeps the last unknown class met.
        if (unknownClass && !info->collection) *unknownClass = *info->name;
        return nullptr;
    }
    // m_scopes starts with "$top": the first object sees size 1, and the 33rd nested object sees
    // 33 and fails, so at most 32 objects nest.
    if (static_cast<int>(m_scopes.size()) > kMaxDepth) {
        m_failed = true;
        return nullptr;
    }
    if (m_view->kind(*object) != BinaryPlistView::Kind::Dictionary) return nullptr;
    m_inProgress[*uid] = true;
    m_scopes.push_back({*object});
    // The factory reads its fields through this unarchiver; the pushed scope makes field() see
    // this object's keys, and nested decodeObject calls come back here.
    std::shared_ptr<Coding> result = (*factory)(*this);
    m_scopes.pop_back();
    m_inProgress[*uid] = false;
    // A failure anywhere below discards this result, and it is not cached.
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
    const ClassInfo* info = classOf(*object);
    // The object must carry one of the four collection class names and hold its elements under
    // "NS.objects" as an array or a set.
    if (!info || !info->collection) return std::nullopt;
    auto elements = lookUp(*object, "NS.objects");
    if (!elements) return std::nullopt;
    const auto kind = m_view->kind(*elements);
    if (kind != BinaryPlistView::Kind::Array && kind != BinaryPlistView::Kind::Set) return std::nullopt;
    return elements;
}

bool KeyedUnarchiver::decodeElements(std::string_view key, const std::function<void(size_t)>& reserve,
                                     const std::function<void(std::shared_ptr<Coding>&&)>& take) {
    auto elements = collectionElements(field(key));
    if (!elements) return false;
    const uint64_t count = m_view->count(*elements);
    // reserve gets the full count, including elements that will be left out.
    reserve(count);
    size_t leftOut = 0;
    std::string unknownClass;
    for (uint64_t i = 0; i < count; ++i) {
        auto object = decodeInstance(m_view->element(*elements, i), &unknownClass);
        // Elements already handed to take stay with the caller even though false is returned.
        if (m_failed) return false;
        if (object) {
            take(std::move(object));
        } else {
            // Nil elements, non-dictionaries and objects without a factory are all counted here.
            ++leftOut;
        }
    }
    // One log line per list, however many elements were left out.
    if (leftOut > 0)
        log("keyed archive: left out %zu element(s) of \"%s\" that are no known objects%s%s", leftOut,
            std::string(key).c_str(), unknownClass.empty() ? "" : ", e.g. of class ", unknownClass.c_str());
    return true;
}

std::optional<std::vector<std::shared_ptr<Coding>>> KeyedUnarchiver::decodeObjects(std::string_view key) {
    std::vector<std::shared_ptr<Coding>> objects;
    const bool found = decodeElements(
        key, [&](size_t count) { objects.reserve(count); },
        [&](std::shared_ptr<Coding>&& object) { objects.push_back(std::move(object)); });
    if (!found) return std::nullopt;
    return objects;
}

std::optional<size_t> KeyedUnarchiver::countObjects(std::string_view key) {
    auto elements = collectionElements(field(key));
    if (!elements) return std::nullopt;
    // Counts every element, nil or unknown ones included, without decoding any.
    return static_cast<size_t>(m_view->count(*elements));
}

bool KeyedUnarchiver::decodeStrings(std::string_view key, const std::function<void(std::string_view)>& take) {
    auto elements = collectionElements(field(key));
    if (!elements) return false;
    const uint64_t count = m_view->count(*elements);
    // One scratch buffer serves every element, so a view handed to take may not outlive that call.
    std::string scratch;
    for (uint64_t i = 0; i < count; ++i) {
        auto object = resolve(m_view->element(*elements, i));
        if (m_failed) return false;
        // Nil or non-UID elements are skipped; objects that are no text are skipped below without
        // a log line.
        if (!object) continue;
        if (auto s = stringObject(*object, scratch)) take(*s);
    }
    return true;
}

std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStrings(std::string_view key) {
    std::vector<std::string> strings;
    // Each view is copied before the scratch buffer is reused for the next element.
    if (!decodeStrings(key, [&](std::string_view s) { strings.emplace_back(s); })) return std::nullopt;
    return strings;
}

} // namespace platform
