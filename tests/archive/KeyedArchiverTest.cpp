/*
 * Tests the platform KeyedArchiver and KeyedUnarchiver with a small Node class that writes one
 * field of each supported kind, including a list, a set and an object reference. Helpers archive a
 * list of Nodes under the key "root" and decode it back through a registry that knows only Node;
 * others build XML keyed archives by hand, where the first object after $null is UID 1. The tests
 * cover round trips, recordings archived later, the exact object layout, shared objects,
 * hand-written input, unknown elements, and a table of damaged inputs that must all be rejected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

using namespace platform;

namespace {

// A test class with one field of every kind the archiver writes.
class Node final : public Coding {
public:
    int64_t number = 0;
    bool flag = false;
    double ratio = 0;
    std::optional<std::string> title;
    std::optional<Date> when;
    std::vector<std::shared_ptr<Node>> children;
    std::set<std::string> tags;
    std::shared_ptr<Node> other;

    std::vector<std::string> archiveClassNames() const override { return {"Node", "NSObject"}; }
    // Each field goes under its own key; decode below reads the same keys back.
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt64("number", number);
        c.encodeBool("flag", flag);
        c.encodeDouble("ratio", ratio);
        c.encodeString("title", title);
        c.encodeDate("when", when);
        c.encodeObjects("children", children);
        c.encodeStrings("tags", tags);
        c.encodeObject("other", other);
    }
    // Builds a Node from the current object's keys; a missing list or set becomes empty, and a
    // missing or nil other stays null.
    static std::shared_ptr<Node> decode(KeyedUnarchiver& c) {
        auto n = std::make_shared<Node>();
        n->number = c.decodeInt64("number");
        n->flag = c.decodeBool("flag");
        n->ratio = c.decodeDouble("ratio");
        n->title = c.decodeString("title");
        n->when = c.decodeDate("when");
        // When no list comes back, value_or substitutes an empty one.
        n->children = c.decodeObjectsOf<Node>("children").value_or(std::vector<std::shared_ptr<Node>>{});
        auto tags = c.decodeStrings("tags").value_or(std::vector<std::string>{});
        // Tags arrive as a vector and are rebuilt into a set, so duplicate strings collapse.
        n->tags = std::set<std::string>(tags.begin(), tags.end());
        n->other = c.decodeObjectOf<Node>("other");
        return n;
    }
};

const KeyedUnarchiver::Registry& registry() {
    // Built once, on the first call; only "Node" is registered, so archived objects of any other
    // class are not decoded into Nodes.
    static const KeyedUnarchiver::Registry r = [] {
        KeyedUnarchiver::Registry reg;
        reg.registerClass("Node", [](KeyedUnarchiver& c) { return Node::decode(c); });
        return reg;
    }();
    return r;
}

// Archives the nodes as one list under "root" and returns the finished bytes.
std::string archiveOf(const std::vector<std::shared_ptr<Node>>& nodes) {
    KeyedArchiver archiver;
    archiver.encodeObjects("root", nodes);
    return archiver.finishEncoding();
}

// Decodes the "root" list with the Node-only registry and casts each element back to Node; a
// rejected archive gives nullopt.
std::optional<std::vector<std::shared_ptr<Node>>> unarchive(std::string_view bytes) {
    auto objects = KeyedUnarchiver::unarchiveObjects(bytes, "root", registry());
    if (!objects) return std::nullopt;
    std::vector<std::shared_ptr<Node>> nodes;
    for (auto& o : *objects)
        nodes.push_back(std::dynamic_pointer_cast<Node>(o));
    return nodes;
}

// A keyed archive as an XML property list: $top {"root": UID 1} and the given $objects after "$null".
std::string xmlArchive(const std::string& objects, const std::string& top = "<key>root</key>" /* + uid */) {
    // The top argument supplies only the key and the UID 1 reference is appended after it, so
    // passing a different key leaves "root" missing from $top.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$version</key><integer>100000</integer>
<key>$top</key><dict>)" +
           top + R"(<dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array><string>$null</string>)" +
           objects + "</array></dict></plist>";
}

// The XML form of a reference to entry n of $objects.
std::string uid(uint64_t n) {
    return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>";
}

// A list (uid 1) holding the given element uids, its class descriptor at uid 2.
std::string rootList(const std::vector<uint64_t>& elements) {
    // The descriptor at UID 2 carries the full NSMutableArray class chain; callers append
    // kNodeClass right after, placing it at UID 3 and their nodes from UID 4.
    std::string refs;
    for (auto e : elements)
        refs += uid(e);
    return "<dict><key>$class</key>" + uid(2) + "<key>NS.objects</key><array>" + refs + "</array></dict>" +
           "<dict><key>$classname</key><string>NSMutableArray</string><key>$classes</key><array>"
           "<string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array></dict>";
}

// A Node with the given extra keys; its class descriptor is uid 3.
std::string node(const std::string& keys) {
    // Correct only while kNodeClass sits at UID 3, as every test arranges by appending it right
    // after rootList.
    return "<dict><key>$class</key>" + uid(3) + keys + "</dict>";
}
const std::string kNodeClass = "<dict><key>$classname</key><string>Node</string><key>$classes</key><array>"
                               "<string>Node</string><string>NSObject</string></array></dict>";

} // namespace

TEST(KeyedArchiver, RoundTripKeepsEveryValueKind) {
    // leaf keeps an empty title to check that empty and absent texts stay distinct.
    auto leaf = std::make_shared<Node>();
    leaf->title = ""; // empty, not absent
    auto full = std::make_shared<Node>();
    // Edge values: the int64 minimum, a ratio a double holds exactly, mixed-script text, and a
    // negative date with a fraction.
    full->number = std::numeric_limits<int64_t>::min();
    full->flag = true;
    full->ratio = -0.125;
    full->title = "海贼王 / One Piece";
    full->when = Date(-31536000.5); // before the reference date, with a fraction
    full->children = {leaf, std::make_shared<Node>()};
    full->children[1]->number = -1;
    full->children[1]->when = Date(725760000.25);
    full->tags = {"Ch 1", "Ch 2", "第3话"};
    full->other = std::make_shared<Node>();
    full->other->number = std::numeric_limits<int64_t>::max();
    auto bare = std::make_shared<Node>(); // absent texts and date, empty lists

    // full and bare share one archive, so a populated and an all-default Node are checked
    // together.
    auto decoded = unarchive(archiveOf({full, bare}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    const Node& f = *(*decoded)[0];
    EXPECT_EQ(f.number, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.ratio, -0.125);
    EXPECT_EQ(f.title, "海贼王 / One Piece");
    EXPECT_EQ(f.when, Date(-31536000.5));
    ASSERT_EQ(f.children.size(), 2u);
    EXPECT_EQ(f.children[0]->title, std::optional<std::string>(""));
    EXPECT_EQ(f.children[1]->number, -1);
    EXPECT_EQ(f.children[1]->when, Date(725760000.25));
    EXPECT_EQ(f.tags, (std::set<std::string>{"Ch 1", "Ch 2", "第3话"}));
    ASSERT_TRUE(f.other);
    EXPECT_EQ(f.other->number, std::numeric_limits<int64_t>::max());

    const Node& b = *(*decoded)[1];
    EXPECT_EQ(b.title, std::nullopt);
    EXPECT_EQ(b.when, std::nullopt);
    EXPECT_FALSE(b.flag);
    EXPECT_TRUE(b.children.empty());
    EXPECT_TRUE(b.tags.empty());
    // A default Node writes nil for other, which decodes back to a null pointer.
    EXPECT_EQ(b.other, nullptr);
}

// A recording archives later to the bytes encoding the objects at the time of the recording gives, and
// owns what it needs: objects shared, met inside themselves, changed or gone afterwards.
TEST(KeyedArchiver, ARecordingArchivesToTheBytesOfEncodingWhenRecorded) {
    // shared appears three times inside full and again at top level, and loop refers to itself, so
    // recording must cope with repeated and cyclic objects.
    auto shared = std::make_shared<Node>();
    shared->title = "shared";
    shared->tags = {"x", "y"};
    auto full = std::make_shared<Node>();
    full->number = -7;
    full->flag = true;
    full->ratio = 2.5;
    full->title = "海贼王";
    full->when = Date(725760000.25);
    full->children = {shared, std::make_shared<Node>(), shared};
    full->other = shared;
    auto loop = std::make_shared<Node>(); // inside itself
    loop->other = loop;
    const std::vector<std::vector<std::shared_ptr<Node>>> cases = {
        {}, {std::make_shared<Node>()}, {full, shared, full}, {loop, full}};
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        // Each recorder lives in its own block and is gone before the recording is archived.
        KeyedArchiver::Recording recording;
        {
            KeyedArchiver recorder(recording);
            recorder.encodeObjects("root", cases[c]);
        }
        // The bytes must equal a direct archive of the same objects.
        EXPECT_EQ(KeyedArchiver::archive(recording), archiveOf(cases[c]));
    }

    KeyedArchiver::Recording recording;
    {
        KeyedArchiver recorder(recording);
        recorder.encodeObjects("root", std::vector<std::shared_ptr<Node>>{full});
    }
    // then holds the bytes for the objects' state at recording time, before they are changed
    // below.
    const std::string then = archiveOf({full});
    full->title = "changed";
    full->children.clear();
    // After these changes the recording must still produce then, not bytes reflecting the new
    // state.
    shared.reset();
    EXPECT_EQ(KeyedArchiver::archive(recording), then);
    loop->other.reset(); // the loop's own reference, so the test leaks nothing
}

// The bytes follow the platform's layout, so files are exchangeable with its archiver.
TEST(KeyedArchiver, WritesThePlatformLayout) {
    // a and b share their title text, and a appears twice in the list, to check that repeated
    // objects and equal strings are each stored once.
    auto a = std::make_shared<Node>();
    a->title = "site";
    a->when = Date(100.5);
    auto b = std::make_shared<Node>();
    b->title = "site";
    b->tags = {"x"};
    std::string bytes = archiveOf({a, b, a});
    // The output is a binary property list, which starts with the bplist00 magic.
    ASSERT_TRUE(bytes.starts_with("bplist00"));

    auto plist = parsePropertyList(bytes);
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->stringOr("$archiver"), "NSKeyedArchiver");
    EXPECT_EQ(plist->find("$version")->asInteger(), 100000);
    const Value::Array& objects = *plist->find("$objects")->asArray();
    // Entry 0 of $objects is the $null string, the target of UID 0.
    EXPECT_EQ(objects[0], Value("$null"));

    // Turns a CF$UID dictionary into an index into objects.
    auto uidAt = [](const Value* v) { return static_cast<size_t>(*v->find("CF$UID")->asInteger()); };
    const Value& root = objects[uidAt(plist->find("$top")->find("root"))];
    const Value& rootClass = objects[uidAt(root.find("$class"))];
    EXPECT_EQ(rootClass.stringOr("$classname"), "NSMutableArray");
    EXPECT_EQ(*rootClass.find("$classes"), Value(Value::Array{"NSMutableArray", "NSArray", "NSObject"}));

    const Value::Array& elements = *root.find("NS.objects")->asArray();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], elements[2]) << "the same object is stored once";
    const Value& first = objects[uidAt(&elements[0])];
    const Value& second = objects[uidAt(&elements[1])];
    EXPECT_EQ(*first.find("$class"), *second.find("$class")) << "one class descriptor per class";
    EXPECT_EQ(*first.find("title"), *second.find("title")) << "equal texts are stored once";
    EXPECT_EQ(objects[uidAt(first.find("title"))], Value("site"));
    EXPECT_EQ(*first.find("number"), Value(0)) << "numbers stand inline";
    EXPECT_EQ(*first.find("flag"), Value(false)) << "flags stand inline";
    EXPECT_EQ(*first.find("other"), Value(Value::Dictionary{{"CF$UID", 0}})) << "nil is the $null reference";

    // Dates are separate objects with an NSDate descriptor and their seconds under NS.time.
    const Value& date = objects[uidAt(first.find("when"))];
    EXPECT_EQ(objects[uidAt(date.find("$class"))].stringOr("$classname"), "NSDate");
    EXPECT_EQ(*date.find("NS.time"), Value(100.5));
    const Value& tags = objects[uidAt(second.find("tags"))];
    const Value& setClass = objects[uidAt(tags.find("$class"))];
    // The tags set is written with the NSMutableSet class chain.
    EXPECT_EQ(*setClass.find("$classes"), Value(Value::Array{"NSMutableSet", "NSSet", "NSObject"}));
}

// holder->other and the top-level shared are one object in the archive, so decoding must yield one
// shared_ptr for both, compared by pointer.
TEST(KeyedUnarchiver, SharedObjectDecodesOnce) {
    auto shared = std::make_shared<Node>();
    auto holder = std::make_shared<Node>();
    holder->other = shared;
    auto decoded = unarchive(archiveOf({shared, holder}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[1]->other, (*decoded)[0]);
}

// Written by hand in the layout other writers produce: one text referenced from two objects, a flag
// stored as an integer, a mutable string, keys left out and a nil reference.
TEST(KeyedUnarchiver, ReadsHandWrittenXmlArchive) {
    // Entries 4 and 6 are Nodes sharing the text at 5; entry 4 stores flag as the integer 1 and 6
    // as 0, and 6 sets other to UID 0 and leaves out number, when and tags.
    std::string objects = rootList({4, 6}) + kNodeClass +
                          node("<key>title</key>" + uid(5) +
                               "<key>flag</key><integer>1</integer>"
                               "<key>number</key><integer>-42</integer><key>when</key>" +
                               uid(7) + "<key>tags</key>" + uid(9)) + // 4
                          "<string>shared</string>" +                 // 5
                          node("<key>title</key>" + uid(5) + "<key>other</key>" + uid(0) +
                               "<key>flag</key><integer>0</integer>") + // 6
                          "<dict><key>$class</key>" +
                          uid(8) + "<key>NS.time</key><real>86400.5</real></dict>" +    // 7
                          "<dict><key>$classname</key><string>NSDate</string></dict>" + // 8
                          "<dict><key>$class</key>" + uid(10) + "<key>NS.objects</key><array>" + uid(5) +
                          uid(11) + "</array></dict>" +                                // 9
                          "<dict><key>$classname</key><string>NSSet</string></dict>" + // 10
                          "<dict><key>$class</key>" + uid(12) +
                          "<key>NS.string</key><string>mutable</string></dict>" +               // 11
                          "<dict><key>$classname</key><string>NSMutableString</string></dict>"; // 12
    auto decoded = unarchive(xmlArchive(objects));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    const Node& a = *(*decoded)[0];
    const Node& b = *(*decoded)[1];
    EXPECT_EQ(a.title, "shared");
    EXPECT_EQ(b.title, "shared");
    EXPECT_TRUE(a.flag);
    EXPECT_FALSE(b.flag);
    EXPECT_EQ(a.number, -42);
    // The NSDate descriptor at 8 has no $classes list, yet the date is read.
    EXPECT_EQ(a.when, Date(86400.5));
    // The tag set mixes a plain string entry with an NSMutableString object whose text sits under
    // NS.string, and both decode to strings.
    EXPECT_EQ(a.tags, (std::set<std::string>{"shared", "mutable"}));
    EXPECT_EQ(b.number, 0);
    EXPECT_EQ(b.when, std::nullopt);
    EXPECT_EQ(b.other, nullptr);
    EXPECT_TRUE(b.tags.empty());
}

TEST(KeyedUnarchiver, UnknownElementsOfTheRootListAreLeftOut) {
    // Layout: list at 1 and its class at 2, the Node class at 3, Nodes at 4 and 7, an object at 5
    // whose class at 8 is not registered, and a plain string at 6.
    std::string objects = rootList({4, 5, 6, 7}) + kNodeClass +
                          node("<key>number</key><integer>1</integer>") + "<dict><key>$class</key>" + uid(8) +
                          "</dict>" + "<string>a text</string>" +
                          node("<key>number</key><integer>2</integer>") +
                          "<dict><key>$classname</key><string>EvilPayload</string></dict>";
    auto decoded = unarchive(xmlArchive(objects));
    ASSERT_TRUE(decoded);
    // Elements 5 and 6 are dropped rather than returned as nulls, and the remaining Nodes keep
    // their order.
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[0]->number, 1);
    EXPECT_EQ((*decoded)[1]->number, 2);
}

// Damaged or hostile input never crashes and never yields a partial result.
TEST(KeyedUnarchiver, RejectsDamagedAndHostileArchives) {
    // A valid binary archive, cut short in two different ways below.
    std::string valid = archiveOf({std::make_shared<Node>(), std::make_shared<Node>()});
    std::string badTop = xmlArchive(rootList({}));
    // The first "<integer>1</integer>" in the text is the $top reference, since the version reads
    // 100000; its 20 characters are replaced to point at entry 99, which does not exist.
    badTop.replace(badTop.find("<integer>1</integer>"), 20, "<integer>99</integer>");
    // Node i sits at UID 4 + i and points at UID 5 + i, the last at nil, so depth sets how far the
    // decoder must follow references.
    auto chain = [](int depth) { // each Node's "other" is the next one
        std::string objects = rootList({4}) + kNodeClass;
        for (int i = 0; i < depth; ++i)
            objects += node("<key>other</key>" + uid(i + 1 < depth ? 5 + i : 0));
        return xmlArchive(objects);
    };
    // 100,000 nested arrays, far deeper than any archive holds; the test expects nullopt for it
    // like the other cases.
    std::string nestedArrays = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        nestedArrays += "<array>";
    for (int i = 0; i < 100000; ++i)
        nestedArrays += "</array>";
    nestedArrays += "</plist>";

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case must yield nullopt: empty and garbage bytes, truncated binary and XML data,
    // missing $objects or root key, a root that is not a list, UIDs past the table at each level,
    // reference cycles and nesting past the limits.
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "\x00\x01not a property list at all\xff\xfe"},
        {"binary header only", "bplist00"},
        {"truncated binary", valid.substr(0, valid.size() / 2)},
        {"truncated trailer", valid.substr(0, valid.size() - 5)},
        {"xml cut short", xmlArchive(rootList({})).substr(0, 200)},
        {"no $objects", R"(<plist version="1.0"><dict><key>$top</key><dict/></dict></plist>)"},
        {"root key missing", xmlArchive(rootList({}), "<key>other</key>")},
        {"root is a text", xmlArchive("<string>text</string>")},
        {"root uid past the table", badTop},
        {"element uid past the table", xmlArchive(rootList({4, 1000}) + kNodeClass + node(""))},
        {"class uid past the table",
         xmlArchive(rootList({3}) + "<dict><key>$class</key>" + uid(77) + "</dict>")},
        {"field uid past the table",
         xmlArchive(rootList({4}) + kNodeClass + node("<key>title</key>" + uid(4096)))},
        {"object inside itself", xmlArchive(rootList({4}) + kNodeClass + node("<key>other</key>" + uid(4)))},
        {"two objects in a cycle",
         xmlArchive(rootList({4}) + kNodeClass + node("<key>other</key>" + uid(5)) +
                    node("<key>children</key>" + uid(6)) + "<dict><key>$class</key>" + uid(2) +
                    "<key>NS.objects</key><array>" + uid(4) + "</array></dict>")},
        {"objects nested too deep", chain(KeyedUnarchiver::kMaxDepth + 5)},
        {"property list nested too deep", nestedArrays},
    };
    // Object cycles are rejected on decoding, even though archiving the self-referencing loop Node
    // in the recording test succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only nullopt passes, so a partial list of decoded Nodes would also fail here.
        EXPECT_EQ(unarchive(c.bytes), std::nullopt);
    }
    // The depth limit leaves ordinary nesting alone.
    auto shallow = unarchive(chain(KeyedUnarchiver::kMaxDepth - 2));
    // kMaxDepth - 2 chained Nodes are accepted, while the chain of kMaxDepth + 5 above is
    // rejected.
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->size(), 1u);
}
