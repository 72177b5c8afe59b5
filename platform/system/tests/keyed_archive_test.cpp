/*
 * Tests the keyed archive code, which turns a property list value into a binary table of objects
 * that refer to one another by UID, and back. The first tests write values and check the round
 * trip, the frame and that equal values give equal bytes. Spelled then builds an archive by hand
 * through libplist, so the reader is tested apart from the writer, and the damage tests alter one
 * spot of it at a time. The last test alters real archives in bulk and asks only for an error or a
 * value that can be archived again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <plist/plist.h>
#include <random>
#include <string>
#include <vector>

#include "platform/system/keyed_archive.h"

namespace keyed_archive_test {

using namespace q7n;
using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A picked-colour list as the colour editors keep one: channels, a tolerance and a name.
Value colours(int n) {
    Array list;
    for (int i = 0; i < n; ++i) {
        Dict c;
        c["red"] = (i * 37) % 256;
        c["green"] = (i * 91 + 5) % 256;
        c["blue"] = 255 - i % 256;
        // Every third colour has an integer here and the others a real, so a round trip that mixed
        // up the two kinds would show.
        c["group"] = i % 3 == 0 ? Value(20) : Value(12.5 + i);
        c["name"] = "colour " + std::to_string(i);
        list.push_back(std::move(c));
    }
    return list;
}

// Gathers the kinds and sizes that are encoded in different ways, so one round trip passes through
// all of them.
Value nested() {
    Dict inner;
    inner["flag"] = true;
    inner["off"] = false;
    inner["negative"] = -120;
    // Too large for 32 bits, and the next value has no positive counterpart in 64 bits, so code
    // that negates or narrows would change them.
    inner["huge"] = 1LL << 40;
    inner["most negative"] = std::numeric_limits<std::int64_t>::min();
    inner["real"] = -2.5e-7;
    inner["text"] = std::string("Plate \xE2\x91\xA0"); // beyond ASCII: written as UTF-16
    inner["empty"] = std::string();
    Dict d;
    d["inner"] = inner;
    d["list"] = Array{Value(1),       Value("two"),  Value(Data{{0, 1, 2, 0xFF}}),
                      Value(Array{}), Value(Dict{}), Value(Array{Value(Array{Value("deep")})})};
    // A binary list keeps counts up to 14 in the marker byte. 300 needs a separate number after
    // it, and one of more than one byte.
    d["blob"] = Data{Bytes(300, 0xA5)};
    d["nothing"] = Data{};
    d["same text twice"] = Array{Value("two"), Value("two")};
    return d;
}

// Owns a libplist tree in a test.
struct Tree {
    // Stays null when parsing failed, so callers check it before they use the tree.
    plist_t n = nullptr;
    // Takes over the whole tree. Nodes fetched from it are borrowed and live only as long as this
    // object.
    explicit Tree(plist_t node) : n(node) {}
    // A copy would free the same nodes a second time.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() {
        if (n) plist_free(n);
    }
    Bytes bytes() const {
        char* out = nullptr;
        std::uint32_t len = 0;
        plist_to_bin(n, &out, &len);
        Bytes b(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + len);
        // The buffer belongs to libplist and is given back to it once the bytes are copied.
        plist_to_bin_free(out);
        return b;
    }
};

Tree treeOf(const Bytes& b) {
    plist_t n = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b.data()), std::uint32_t(b.size()), &n);
    // Built right in the caller's object, which is why this works although Tree can't be copied.
    return Tree(n);
}

// A missing node or one of another kind gives an empty string, so a failed lookup shows as a
// failed comparison.
std::string text(plist_t n) {
    char* s = nullptr;
    plist_get_string_val(n, &s);
    std::string t = s ? s : "";
    // libplist hands out its own allocated copy of the text, and freeing null does nothing.
    std::free(s);
    return t;
}

// Gives 0 for a node that is no UID. Entry 0 is "$null", so that answer can't be taken for a real
// object.
std::uint64_t uidOf(plist_t n) {
    std::uint64_t u = 0;
    plist_get_uid_val(n, &u);
    return u;
}

// Decodes damaged bytes: either an error with its text, or a value that archives and reads back.
bool decodesSafely(const Bytes& b) {
    // Starts non-empty so that the check after a success proves that unarchive() cleared it.
    std::string error = "unset";
    auto v = keyed::unarchive(b, &error);
    if (!v) {
        EXPECT_FALSE(error.empty());
        return false;
    }
    EXPECT_TRUE(error.empty());
    // Damage may yield other contents, but the value must still be one the writer accepts and the
    // reader takes back.
    EXPECT_TRUE(keyed::unarchive(keyed::archive(*v))) << "a value read from damage does not write back";
    return true;
}

} // namespace

TEST(KeyedArchive, HundredColourListRoundTripsToTheSameBytes) {
    const Value list = colours(100);
    const Bytes bytes = keyed::archive(list);
    std::string error = "unset";
    const auto back = keyed::unarchive(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(*back, list);
    // Equal values alone would not prove this: the entries must also come out in the same order
    // and be shared in the same way.
    EXPECT_EQ(keyed::archive(*back), bytes);
}

// Each kind as the root and inside containers, so that a fault in one class shows by name.
TEST(KeyedArchive, EveryKindRoundTrips) {
    const Value cases[] = {nested(),
                           Value(7),
                           Value(-1),
                           Value(2.25),
                           Value(true),
                           Value("a"),
                           Value(std::string()),
                           Value(Data{{9, 8}}),
                           Value(Array{}),
                           Value(Dict{})};
    // The second archive is made from the value read back, so a kind that compares equal but is
    // written differently is caught too.
    for (const Value& v : cases) {
        const Bytes bytes = keyed::archive(v);
        ASSERT_FALSE(bytes.empty());
        std::string error;
        const auto back = keyed::unarchive(bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, v);
        EXPECT_EQ(keyed::archive(*back), bytes);
    }
}

// The frame another keyed reader looks for: archiver, version, the root as UID 1 under "root",
// "$null" first, containers of the mutable classes with their superclasses, each string once.
TEST(KeyedArchive, WritesTheKeyedFrame) {
    const Bytes bytes = keyed::archive(colours(2));
    ASSERT_EQ(std::memcmp(bytes.data(), "bplist00", 8), 0);
    Tree t = treeOf(bytes);
    ASSERT_TRUE(t.n);
    EXPECT_EQ(text(plist_dict_get_item(t.n, "$archiver")), "NSKeyedArchiver");
    std::uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(t.n, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t objects = plist_dict_get_item(t.n, "$objects");
    EXPECT_EQ(text(plist_array_get_item(objects, 0)), "$null");
    EXPECT_EQ(uidOf(plist_dict_get_item(plist_dict_get_item(t.n, "$top"), "root")), 1u);

    plist_t root = plist_array_get_item(objects, 1);
    // Objects don't hold their class or members directly. Each reference is a UID, and its number
    // is the index into "$objects".
    plist_t cls = plist_array_get_item(objects, std::uint32_t(uidOf(plist_dict_get_item(root, "$class"))));
    EXPECT_EQ(text(plist_dict_get_item(cls, "$classname")), "NSMutableArray");
    plist_t chain = plist_dict_get_item(cls, "$classes");
    // The chain runs from the class itself through NSArray to the base class, so a reader that
    // knows only the immutable class can still place it.
    ASSERT_EQ(plist_array_get_size(chain), 3u);
    EXPECT_EQ(text(plist_array_get_item(chain, 1)), "NSArray");

    plist_t first = plist_array_get_item(
        objects, std::uint32_t(uidOf(plist_array_get_item(plist_dict_get_item(root, "NS.objects"), 0))));
    plist_t second = plist_array_get_item(
        objects, std::uint32_t(uidOf(plist_array_get_item(plist_dict_get_item(root, "NS.objects"), 1))));
    plist_t dictClass =
        plist_array_get_item(objects, std::uint32_t(uidOf(plist_dict_get_item(first, "$class"))));
    EXPECT_EQ(text(plist_dict_get_item(dictClass, "$classname")), "NSMutableDictionary");
    // Both dictionaries name the same key entries and the same class entry.
    plist_t firstKeys = plist_dict_get_item(first, "NS.keys"),
            secondKeys = plist_dict_get_item(second, "NS.keys");
    // Red, green, blue, group and name. The check stops the test here, since the loop below relies
    // on five keys.
    ASSERT_EQ(plist_array_get_size(firstKeys), 5u);
    for (std::uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(uidOf(plist_array_get_item(firstKeys, k)), uidOf(plist_array_get_item(secondKeys, k)));
    EXPECT_EQ(uidOf(plist_dict_get_item(first, "$class")), uidOf(plist_dict_get_item(second, "$class")));
}

// A through-hole object's item list repeats the same small data in every item, and colour lists
// repeat colours. The bytes of one value are the same on every call, whatever the heap holds
// meanwhile: a stored attachment compares equal to the one written again from what it read.
TEST(KeyedArchive, EqualDataAndColoursWriteTheSameBytesWhateverTheHeapHolds) {
    // A thousand items with equal small parts give the writer many chances to share entries. If
    // sharing hung on where nodes lie in memory, the bytes would change from call to call.
    Array items;
    for (int i = 0; i < 1000; ++i) {
        Dict item;
        item["item"] = i % 3;
        item["mask"] = Data{{0, 'E', 0, 'F'}};
        // Quarters are exact in binary floating point, so the comparison at the end needs no
        // tolerance.
        item["colour"] = plist::Color{0.25f, 0.5f, 0.75f, 1.0f};
        items.push_back(std::move(item));
    }
    const Value list = Dict{{"paramArray", Value(std::move(items))}};
    const Bytes first = keyed::archive(list);
    ASSERT_FALSE(first.empty());
    // Holds the blocks until the test ends; freed at once, they could leave the heap as it was for
    // the next round.
    std::vector<std::vector<char>> held;
    for (int round = 1; round <= 40; ++round) {
        // Blocks of changing sizes kept between the calls move where the next call's nodes lie.
        held.emplace_back(std::size_t(round * 24 + 8));
        EXPECT_EQ(keyed::archive(list), first) << "round " << round;
    }
    const auto back = keyed::unarchive(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
}

// Dates, geometry values and images have no keyed class here: nothing is written rather than
// an archive that lies about its contents.
TEST(KeyedArchive, ValuesWithoutAClassWriteNothing) {
    // The unsupported value stands as the root, behind a good array member and under a dictionary
    // key. One such value anywhere empties the whole result, and the good parts are not written
    // alone.
    const Value cases[] = {Value(plist::Date{3.5}), Value(Array{Value(1), Value(plist::Geometry{})}),
                           Value(Dict{{"picture", Value(plist::Image{{1, 2}})}})};
    for (const Value& v : cases) EXPECT_TRUE(keyed::archive(v).empty());
}

namespace {

// A small archive spelled out node by node as another archiver writes one, with the immutable
// classes and a mutable string:
//   [ {"name": "red", "level": 3}, "tolerance" ]
struct Spelled {
    // Owns everything once the constructor has hung the object table into it. Since Tree can't be
    // copied, neither can this.
    Tree top{plist_new_dict()};
    // Built loose and attached to top at the end of the constructor. From then on this is a
    // borrowed pointer, and top frees the array.
    plist_t objects = plist_new_array();

    // UIDs are positions in the table, so the order of the add() calls must match the numbers
    // beside them. Reading starts at entry 1, whose members are 2 and 7. Entry 2 pairs keys 3 and
    // 4 with values 5 and 8, giving "name": "red" and "level": 3, and entry 7 gives "tolerance".
    Spelled() {
        auto uids = [](std::initializer_list<std::uint64_t> list) {
            plist_t a = plist_new_array();
            for (auto u : list) plist_array_append_item(a, plist_new_uid(u));
            return a;
        };
        // Without a super the chain is just the class and NSObject, as for the immutable classes
        // below.
        auto classEntry = [](const char* name, const char* super) {
            plist_t e = plist_new_dict();
            plist_t chain = plist_new_array();
            plist_array_append_item(chain, plist_new_string(name));
            if (super) plist_array_append_item(chain, plist_new_string(super));
            plist_array_append_item(chain, plist_new_string("NSObject"));
            plist_dict_set_item(e, "$classes", chain);
            plist_dict_set_item(e, "$classname", plist_new_string(name));
            return e;
        };
        add(plist_new_string("$null"));  // 0
        plist_t root = plist_new_dict(); // 1
        plist_dict_set_item(root, "NS.objects", uids({2, 7}));
        plist_dict_set_item(root, "$class", plist_new_uid(6));
        add(root);
        plist_t dict = plist_new_dict(); // 2
        plist_dict_set_item(dict, "NS.keys", uids({3, 4}));
        plist_dict_set_item(dict, "NS.objects", uids({5, 8}));
        plist_dict_set_item(dict, "$class", plist_new_uid(9));
        add(dict);
        add(plist_new_string("name"));          // 3
        add(plist_new_string("level"));         // 4
        add(plist_new_string("red"));           // 5
        add(classEntry("NSArray", nullptr));    // 6
        // A mutable string is an object with a class of its own, unlike the plain string entries,
        // so the reader has to unwrap it.
        plist_t mutableText = plist_new_dict(); // 7
        plist_dict_set_item(mutableText, "NS.string", plist_new_string("tolerance"));
        plist_dict_set_item(mutableText, "$class", plist_new_uid(10));
        add(mutableText);
        add(plist_new_uint(3));                         // 8
        add(classEntry("NSDictionary", nullptr));       // 9
        add(classEntry("NSMutableString", "NSString")); // 10
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, "root", plist_new_uid(1));
        plist_dict_set_item(top.n, "$version", plist_new_uint(100000));
        plist_dict_set_item(top.n, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(top.n, "$top", topDict);
        plist_dict_set_item(top.n, "$objects", objects);
    }
    void add(plist_t n) { plist_array_append_item(objects, n); }
    // This and member() lend nodes that the tree still owns. A node must not be used after
    // setItem() or setEntry() has replaced it.
    plist_t entry(std::uint32_t i) const { return plist_array_get_item(objects, i); }
    plist_t member(std::uint32_t i, const char* key) const { return plist_dict_get_item(entry(i), key); }
    // Replaces item k of the array under `key` of entry i.
    void setItem(std::uint32_t i, const char* key, std::uint32_t k, plist_t n) const {
        plist_array_set_item(member(i, key), n, k);
    }
    void setEntry(std::uint32_t i, plist_t n) const { plist_array_set_item(objects, n, i); }
};

// What the undamaged Spelled must decode to.
const Value kSpelled = Array{Value(Dict{{"name", Value("red")}, {"level", Value(3)}}), Value("tolerance")};

// Appends `levels` arrays, each holding the next `width` times, the last holding a string; the
// first becomes the root.
void chain(Spelled& s, int levels, int width) {
    // On a fresh Spelled this is 11. With 2 levels and width 1, entries 11 and 12 become arrays,
    // 11 refers to 12, 12 refers to 13, and 13 is the string. With width 2 each level doubles the
    // values read while the table grows by one entry.
    const std::uint32_t first = plist_array_get_size(s.objects);
    for (int l = 0; l < levels; ++l) {
        plist_t a = plist_new_dict();
        plist_t members = plist_new_array();
        for (int w = 0; w < width; ++w)
            plist_array_append_item(members, plist_new_uid(first + std::uint32_t(l) + 1));
        plist_dict_set_item(a, "NS.objects", members);
        // Entry 6 is the NSArray class that Spelled has already added.
        plist_dict_set_item(a, "$class", plist_new_uid(6));
        s.add(a);
    }
    s.add(plist_new_string("bottom"));
    // Only the root reference moves. The former entries stay in the table, unreached.
    plist_dict_set_item(plist_dict_get_item(s.top.n, "$top"), "root", plist_new_uid(first));
}

} // namespace

TEST(KeyedArchive, ReadsAnArchiveOfTheImmutableClassesAndAMutableString) {
    Spelled s;
    std::string error;
    const auto v = keyed::unarchive(s.top.bytes(), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(*v, kSpelled);
}

// Each damage on its own, with the words of the error that names it.
TEST(KeyedArchive, DamageIsAnErrorThatSaysWhat) {
    // Each damage edits a fresh archive, and the error must contain the given words, so a refusal
    // for some other reason does not pass.
    struct Case {
        const char* name;
        std::function<void(Spelled&)> damage;
        const char* says;
    };
    // The table has 11 entries, 0 to 10, so UID 11 is the first one past it. Several cases keep
    // the list well formed and change only what a reference means, such as an array that names
    // itself as a member.
    const Case cases[] = {
        {"a UID past the table", [](Spelled& s) { s.setItem(1, "NS.objects", 0, plist_new_uid(11)); },
         "past the 11"},
        {"a UID far past the table",
         [](Spelled& s) { s.setItem(2, "NS.keys", 1, plist_new_uid(0xFFFFFFFFu)); }, "past the"},
        {"an array inside itself", [](Spelled& s) { s.setItem(1, "NS.objects", 0, plist_new_uid(1)); },
         "object 1 contains itself"},
        {"a cycle of two", [](Spelled& s) { s.setItem(2, "NS.objects", 1, plist_new_uid(1)); },
         "contains itself"},
        {"$null as a member", [](Spelled& s) { s.setItem(1, "NS.objects", 1, plist_new_uid(0)); }, "$null"},
        {"a member that is no UID", [](Spelled& s) { s.setItem(1, "NS.objects", 1, plist_new_uint(7)); },
         "no UID"},
        {"more keys than values",
         [](Spelled& s) { plist_array_append_item(s.member(2, "NS.keys"), plist_new_uid(5)); },
         "3 keys but 2 values"},
        {"a key that is no string", [](Spelled& s) { s.setItem(2, "NS.keys", 0, plist_new_uid(8)); },
         "no string"},
        {"a key twice", [](Spelled& s) { s.setItem(2, "NS.keys", 1, plist_new_uid(3)); }, "\"name\" twice"},
        {"a class that is a string",
         [](Spelled& s) { plist_dict_set_item(s.entry(1), "$class", plist_new_uid(5)); }, "no class entry"},
        {"a class that is the object",
         [](Spelled& s) { plist_dict_set_item(s.entry(1), "$class", plist_new_uid(1)); }, "no class entry"},
        {"a class not read here",
         [](Spelled& s) { plist_dict_set_item(s.entry(9), "$classname", plist_new_string("NSDate")); },
         "\"NSDate\""},
        {"superclasses that are no list",
         [](Spelled& s) { plist_dict_set_item(s.entry(6), "$classes", plist_new_string("NSArray")); },
         "superclasses"},
        {"an array without members", [](Spelled& s) { plist_dict_remove_item(s.entry(1), "NS.objects"); },
         "no array \"NS.objects\""},
        {"members that are no array",
         [](Spelled& s) { plist_dict_set_item(s.entry(2), "NS.keys", plist_new_uid(3)); },
         "no array \"NS.keys\""},
        {"a dictionary without a class", [](Spelled& s) { plist_dict_remove_item(s.entry(2), "$class"); },
         "without a class"},
        {"a class entry as a value",
         [](Spelled& s) {
             // A class entry is a dictionary in the table but has no "$class" of its own, so as a
             // value it is refused like any object without one.
             plist_dict_set_item(plist_dict_get_item(s.top.n, "$top"), "root", plist_new_uid(6));
         },
         "without a class"},
        {"a mutable string without text",
         [](Spelled& s) { plist_dict_set_item(s.entry(7), "NS.string", plist_new_uint(1)); },
         "holds no UTF-8 text"},
        {"a date entry", [](Spelled& s) { s.setEntry(8, plist_new_date(1, 0)); }, "no archived kind"},
        {"a bare array entry", [](Spelled& s) { s.setEntry(5, plist_new_array()); }, "no archived kind"},
        {"a UID entry", [](Spelled& s) { s.setEntry(5, plist_new_uid(3)); }, "no archived kind"},
        {"another archiver",
         [](Spelled& s) { plist_dict_set_item(s.top.n, "$archiver", plist_new_string("NSArchiver")); },
         "$archiver"},
        {"another version",
         [](Spelled& s) { plist_dict_set_item(s.top.n, "$version", plist_new_uint(99999)); }, "$version"},
        {"no $null first", [](Spelled& s) { s.setEntry(0, plist_new_string("null")); }, "not \"$null\""},
        {"no root", [](Spelled& s) { plist_dict_remove_item(plist_dict_get_item(s.top.n, "$top"), "root"); },
         "no root"},
        {"a root that is no UID",
         [](Spelled& s) {
             // The number is the right one but the node is a plain integer; only a UID counts as a
             // reference.
             plist_dict_set_item(plist_dict_get_item(s.top.n, "$top"), "root", plist_new_uint(1));
         },
         "\"$top\" holds a reference that is no UID"},
        {"no object table", [](Spelled& s) { plist_dict_set_item(s.top.n, "$objects", plist_new_dict()); },
         "$objects"},
        {"nesting past the limit", [](Spelled& s) { chain(s, 300, 1); }, "nested deeper than 256"},
        // 2^60 values through shared entries: refused after a bounded number of steps.
        {"a tree that shares its way past every bound", [](Spelled& s) { chain(s, 60, 2); },
         "more than 1000000 values"},
    };
    for (const auto& c : cases) {
        // Made anew for each case so that one damage can't hide behind another.
        Spelled s;
        c.damage(s);
        std::string error;
        EXPECT_FALSE(keyed::unarchive(s.top.bytes(), &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    // The bounds themselves are not damage.
    Spelled deep;
    // Below the limit of 256, where the 300 levels above are past it.
    chain(deep, 250, 1);
    EXPECT_TRUE(keyed::unarchive(deep.top.bytes())) << "250 levels";
    Spelled wide;
    // 12 doublings give 4096 strings and 4095 arrays, far below a million values. Using an entry
    // many times is allowed as long as it does not contain itself. The case of 60 levels is
    // shallow enough for the depth limit, so there only the count of values can stop it.
    chain(wide, 12, 2);
    EXPECT_TRUE(keyed::unarchive(wide.top.bytes())) << "4096 shared leaves";
}

TEST(KeyedArchive, BytesThatAreNoKeyedArchiveAreAnError) {
    Spelled s;
    char* xml = nullptr;
    std::uint32_t len = 0;
    // The same tree in the other property list format, to show that only the binary form is taken.
    plist_to_xml(s.top.n, &xml, &len);
    const Bytes asXml(xml, xml + len);
    plist_to_xml_free(xml);
    // A UID of three bytes, which libplist does not read.
    const Bytes oddUid = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x82, 0, 0, 1, 8, 0, 0,
                          0,   0,   0,   0,   1,   1,   0,   0,   0,    0, 0, 0, 0, 1, 0,
                          0,   0,   0,   0,   0,   0,   0,   0,   0,    0, 0, 0, 0, 0, 12};
    const Bytes whole = s.top.bytes();
    // An array of 20 members whose count claims 255.
    Spelled wide;
    // Adds one array of 20 references. The object table then has 13 entries, which fit in a marker
    // byte, so the longer form searched for below belongs to the new array.
    chain(wide, 1, 20);
    Bytes lyingCount = wide.top.bytes();
    // An array marker whose low half, 0xF, says that the count follows, then the marker of a
    // one-byte integer, then the count itself.
    const std::uint8_t twenty[] = {0xAF, 0x10, 20};
    auto at = std::search(lyingCount.begin(), lyingCount.end(), std::begin(twenty), std::end(twenty));
    ASSERT_NE(at, lyingCount.end());
    // The bytes must read well before the change, or the refusal later would prove nothing about
    // the count.
    ASSERT_TRUE(keyed::unarchive(lyingCount));
    at[2] = 0xFF;
    // Nothing at all, a beginning cut off before the trailer, XML, the odd UID, the false count,
    // and a sound binary list that lacks the keyed frame.
    const Bytes cases[] = {{},         Bytes(whole.begin(), whole.begin() + 40),         asXml, oddUid,
                           lyingCount, plist::serialize(kSpelled, plist::Format::Binary)};
    for (const Bytes& b : cases) {
        std::string error;
        EXPECT_FALSE(keyed::unarchive(b, &error)) << b.size();
        // The prefix must stand at the very start; the text after it differs from case to case.
        EXPECT_EQ(error.rfind("keyed archive: ", 0), 0u) << error;
    }
}

// Where plain property lists are read, a UID is refused: settings never hold one, and a list that
// does is hostile or damaged.
TEST(KeyedArchive, ThePlainReaderRefusesUids) {
    // The two lists differ only in the kind of one node, so the integer twin shows that the UID
    // alone causes the refusal.
    Tree withUid(plist_new_dict());
    plist_dict_set_item(withUid.n, "colour", plist_new_uid(1));
    Tree withInteger(plist_new_dict());
    plist_dict_set_item(withInteger.n, "colour", plist_new_uint(1));
    EXPECT_FALSE(plist::parse(withUid.bytes()));
    EXPECT_TRUE(plist::parse(withInteger.bytes()));
    EXPECT_FALSE(plist::parse(keyed::archive(colours(3))));
}

// Thousands of damaged archives: bit flips, truncation, lying counts and retargeted UIDs. Each
// decodes to an error or to a value that writes back; the sanitizers watch every one.
TEST(KeyedArchive, DamagedArchivesNeverCrash) {
    Array both{colours(6), nested()};
    const Bytes good = keyed::archive(both);
    ASSERT_TRUE(keyed::unarchive(good));
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 rng(125);
    int decoded = 0, refused = 0;
    auto tally = [&](const Bytes& b) { (decodesSafely(b) ? decoded : refused)++; };

    // Cuts the archive at every third length, from no bytes at all almost to the end.
    for (std::size_t n = 0; n < good.size(); n += 3)
        tally(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)));

    for (int i = 0; i < 3000; ++i) {
        Bytes b = good;
        const int flips = 1 + int(rng() % 3);
        // Flips may hit the same bit twice and undo each other, or change only a text or number,
        // so neither outcome is demanded here.
        for (int f = 0; f < flips; ++f) b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
        tally(b);
    }

    // Every object's marker given every count (and every kind) it could claim.
    const std::size_t trailer = good.size() - 32;
    const unsigned offsetSize = good[trailer + 6];
    std::uint64_t count = 0, table = 0;
    for (int k = 0; k < 8; ++k) count = count << 8 | good[trailer + 8 + std::size_t(k)];
    for (int k = 0; k < 8; ++k) table = table << 8 | good[trailer + 24 + std::size_t(k)];
    for (std::uint64_t o = 0; o < count; ++o) {
        // Looks up where object o begins; its first byte is the marker.
        std::size_t at = 0;
        for (unsigned k = 0; k < offsetSize; ++k)
            at = at << 8 | good[std::size_t(table + o * offsetSize + k)];
        for (unsigned low = 0; low < 16; ++low) {
            Bytes b = good;
            // The high half of the marker is the kind and stays; the low half is the count or size
            // and takes all 16 values.
            b[at] = std::uint8_t((b[at] & 0xF0) | low);
            tally(b);
        }
        Bytes b = good;
        // Flips one bit of the kind, a different one for each of four objects in turn: 0x10 for
        // object 0, 0x20 for object 1, then 0x40 and 0x80.
        b[at] = std::uint8_t(b[at] ^ (0x10u << (o % 4)));
        tally(b);
    }

    // Every UID pointed at $null, itself, the edges of the table and beyond, and a random entry.
    Tree tree = treeOf(good);
    plist_t objects = plist_dict_get_item(tree.n, "$objects");
    const std::uint32_t entries = plist_array_get_size(objects);
    struct Ref {
        plist_t node;
        // The table entry that holds the reference, needed to point it back at its own object.
        std::uint32_t owner;
    };
    std::vector<Ref> refs;
    for (std::uint32_t e = 0; e < entries; ++e) {
        plist_t entry = plist_array_get_item(objects, e);
        // Strings, numbers and data hold no references.
        if (plist_get_node_type(entry) != PLIST_DICT) continue;
        if (plist_t c = plist_dict_get_item(entry, "$class")) refs.push_back({c, e});
        for (const char* key : {"NS.keys", "NS.objects"})
            if (plist_t a = plist_dict_get_item(entry, key))
                for (std::uint32_t k = 0; k < plist_array_get_size(a); ++k)
                    refs.push_back({plist_array_get_item(a, k), e});
    }
    // Guards against a loop over few or no references, which would pass without testing much.
    ASSERT_GT(refs.size(), 100u);
    for (const Ref& r : refs) {
        const std::uint64_t was = uidOf(r.node);
        for (std::uint64_t to :
             {std::uint64_t(0), std::uint64_t(r.owner), std::uint64_t(entries - 1), std::uint64_t(entries),
              std::uint64_t(entries + 1), std::uint64_t(0xFFFF), std::uint64_t(rng() % entries)}) {
            plist_set_uid_val(r.node, to);
            // "$null", an index past the table and the object itself are wrong for a class, a key
            // and a member alike. Other targets may happen to fit, so for them either outcome is
            // accepted. Since this looks at the target itself, a random pick that lands on a
            // forbidden one is held to the same rule.
            const bool mustFail = to == 0 || to >= entries || to == r.owner;
            const bool read = decodesSafely(tree.bytes());
            EXPECT_FALSE(mustFail && read) << "entry " << r.owner << " pointed at " << to;
            (read ? decoded : refused)++;
        }
        // Puts the reference back so that the next archive has a single wrong one.
        plist_set_uid_val(r.node, was);
    }
    // Shows that the damage really reached the reader in bulk; a run in which most changes had no
    // effect would fail here.
    EXPECT_GT(refused, 5000);
    EXPECT_GT(decoded, 0); // some damage leaves a sound archive of other contents
}

} // namespace keyed_archive_test
