// Colour objects in the archives: a parameter dictionary with colours written, read back equal and
// written again to the same bytes by both archivers; the keyed form another archiver writes read
// as the same colour; damaged colour objects read as unreadable, never as a colour; property lists
// hold a colour as the text of its components.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <plist/plist.h>
#include <random>
#include <string>
#include <vector>

#include "platform/system/keyed_archive.h"
#include "platform/system/typed_stream.h"

namespace colour_archive_test {

using namespace q7n;
using plist::Array;
using plist::Color;
using plist::Data;
using plist::Dict;
using plist::Value;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A setting dictionary as the hole editors keep one: a version, an item list whose items carry a
// kind, limits and a display colour, and a colour of the whole object.
Value parameters() {
    Array items;
    const Color colours[] = {{1, 0, 0, 1}, {0.37640449f, 0.51123595f, 0.64981276f, 0.63f}, {0, 0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Dict item;
        item["type"] = i;
        item["on"] = i != 2;
        item["lower"] = 55 - i;
        item["step"] = 0.25 * i;
        item["color"] = colours[i];
        items.push_back(std::move(item));
    }
    Dict d;
    d["version"] = 0;
    d["paramArray"] = std::move(items);
    d["frameColor"] = Color{0.5f, 0.25f, 1, 1};
    return d;
}

// Owns a libplist tree.
struct Tree {
    plist_t n = nullptr;
    explicit Tree(plist_t node) : n(node) {}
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
        plist_to_bin_free(out);
        return b;
    }
};

// A keyed archive of {"color": a colour object} spelled out node by node as another archiver
// writes one; entry 4 is the colour object, whose members the damage cases change.
struct SpelledColour {
    Tree top{plist_new_dict()};
    plist_t objects = plist_new_array();
    static constexpr std::uint32_t kColour = 4;

    explicit SpelledColour(const std::string& rgb, std::uint64_t space = 1) {
        auto uids = [](std::uint64_t u) {
            plist_t a = plist_new_array();
            plist_array_append_item(a, plist_new_uid(u));
            return a;
        };
        auto classEntry = [](const char* name) {
            plist_t e = plist_new_dict();
            plist_t chain = plist_new_array();
            plist_array_append_item(chain, plist_new_string(name));
            plist_array_append_item(chain, plist_new_string("NSObject"));
            plist_dict_set_item(e, "$classes", chain);
            plist_dict_set_item(e, "$classname", plist_new_string(name));
            return e;
        };
        add(plist_new_string("$null"));  // 0
        plist_t root = plist_new_dict(); // 1
        plist_dict_set_item(root, "NS.keys", uids(3));
        plist_dict_set_item(root, "NS.objects", uids(kColour));
        plist_dict_set_item(root, "$class", plist_new_uid(2));
        add(root);
        add(classEntry("NSDictionary"));   // 2
        add(plist_new_string("color"));    // 3
        plist_t colour = plist_new_dict(); // 4
        plist_dict_set_item(colour, "NSColorSpace", plist_new_uint(space));
        plist_dict_set_item(colour, "NSRGB", plist_new_data(rgb.data(), rgb.size()));
        plist_dict_set_item(colour, "$class", plist_new_uid(5));
        add(colour);
        add(classEntry("NSColor")); // 5
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, "root", plist_new_uid(1));
        plist_dict_set_item(top.n, "$version", plist_new_uint(100000));
        plist_dict_set_item(top.n, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(top.n, "$top", topDict);
        plist_dict_set_item(top.n, "$objects", objects);
    }
    void add(plist_t n) { plist_array_append_item(objects, n); }
    plist_t colour() const { return plist_array_get_item(objects, kColour); }
};

std::string nul(std::string s) {
    s.push_back('\0');
    return s;
}

} // namespace

TEST(ColourArchive, ParameterDictionaryRoundTripsToTheSameBytes) {
    const Value params = parameters();
    const Bytes keyedBytes = keyed::archive(params);
    ASSERT_FALSE(keyedBytes.empty());
    std::string error;
    const auto keyedBack = keyed::unarchive(keyedBytes, &error);
    ASSERT_TRUE(keyedBack) << error;
    EXPECT_EQ(*keyedBack, params);
    EXPECT_EQ(keyed::archive(*keyedBack), keyedBytes);

    const Bytes streamBytes = typedstream::archive(params);
    const auto streamBack = typedstream::unarchive(streamBytes);
    ASSERT_TRUE(streamBack);
    EXPECT_EQ(*streamBack, params);
    EXPECT_EQ(typedstream::archive(*streamBack), streamBytes);
}

// The colour entry as another keyed reader looks for it: class "NSColor", colour space 1 and the
// components as text closed by a NUL (the shortest text of each float), the alpha only when it is
// not 1.
TEST(ColourArchive, WritesTheKeyedColourObject) {
    struct Case {
        Color c;
        const char* text;
    };
    const Case cases[] = {
        {{0.37640449f, 0.51123595f, 0.64981276f, 0.63f}, "0.3764045 0.51123595 0.64981276 0.63"},
        {{1, 0, 0.5f, 1}, "1 0 0.5"},
        {{0, 0, 0, 0}, "0 0 0 0"}};
    for (const Case& k : cases) {
        const Bytes bytes = keyed::archive(Value(k.c));
        plist_t raw = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()), &raw);
        Tree t(raw);
        ASSERT_TRUE(t.n);
        plist_t objects = plist_dict_get_item(t.n, "$objects");
        plist_t colour = plist_array_get_item(objects, 1);
        std::uint64_t space = 0, cls = 0;
        plist_get_uint_val(plist_dict_get_item(colour, "NSColorSpace"), &space);
        EXPECT_EQ(space, 1u);
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(plist_dict_get_item(colour, "NSRGB"), &len);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::string(p, std::size_t(len)), nul(k.text));
        plist_get_uid_val(plist_dict_get_item(colour, "$class"), &cls);
        char* name = nullptr;
        plist_get_string_val(
            plist_dict_get_item(plist_array_get_item(objects, std::uint32_t(cls)), "$classname"), &name);
        EXPECT_STREQ(name, "NSColor");
        std::free(name);
    }
}

TEST(ColourArchive, ReadsTheColourAnotherArchiverWrites) {
    struct Case {
        std::string rgb;
        std::uint64_t space;
        Color want;
    };
    const Case cases[] = {
        {nul("0.37640449 0.51123595 0.64981276 0.63"), 1, {0.37640449f, 0.51123595f, 0.64981276f, 0.63f}},
        {nul("1 0.5 0"), 1, {1, 0.5f, 0, 1}},
        {"0.25 0.5 0.75", 2, {0.25f, 0.5f, 0.75f, 1}}, // device RGB, no closing NUL
    };
    for (const Case& c : cases) {
        SpelledColour s(c.rgb, c.space);
        std::string error;
        const auto v = keyed::unarchive(s.top.bytes(), &error);
        ASSERT_TRUE(v) << c.rgb << ": " << error;
        EXPECT_EQ(*v, Value(Dict{{"color", Value(c.want)}})) << c.rgb;
    }
}

// Each damage of a colour object on its own makes the archive unreadable, with a line naming it.
TEST(ColourArchive, DamagedColourObjectsAreUnreadable) {
    struct Case {
        const char* name;
        std::string rgb;
        std::uint64_t space;
        std::function<void(SpelledColour&)> more;
    };
    const auto drop = [](const char* key) {
        return [key](SpelledColour& s) { plist_dict_remove_item(s.colour(), key); };
    };
    const Case cases[] = {
        {"grey colour space", nul("0.5 1"), 3, nullptr},
        {"CMYK colour space", nul("0 0 0 1 1"), 5, nullptr},
        {"no colour space", nul("1 1 1"), 1, drop("NSColorSpace")},
        {"colour space as text", nul("1 1 1"), 1,
         [](SpelledColour& s) { plist_dict_set_item(s.colour(), "NSColorSpace", plist_new_string("1")); }},
        {"no components", nul("1 1 1"), 1, drop("NSRGB")},
        {"components as a string", nul("1 1 1"), 1,
         [](SpelledColour& s) { plist_dict_set_item(s.colour(), "NSRGB", plist_new_string("1 1 1")); }},
        {"two components", nul("0.5 0.5"), 1, nullptr},
        {"five components", nul("0.5 0.5 0.5 1 1"), 1, nullptr},
        {"no components in the text", "", 1, nullptr},
        {"not a number", nul("0.5 red 0.5"), 1, nullptr},
        {"not finite", nul("nan 0 0"), 1, nullptr},
        {"infinite", nul("inf 0 0"), 1, nullptr},
        {"two spaces", nul("0.5  0.5 0.5"), 1, nullptr},
        {"a leading space", nul(" 0.5 0.5 0.5"), 1, nullptr},
        {"a trailing space", nul("0.5 0.5 0.5 "), 1, nullptr},
        {"text after the number", nul("0.5 0.5 0.5x"), 1, nullptr},
        {"a NUL inside", std::string("0.5\0 0.5 0.5", 12), 1, nullptr},
        {"two closing NULs", nul(nul("0.5 0.5 0.5")), 1, nullptr},
    };
    for (const Case& c : cases) {
        SpelledColour s(c.rgb, c.space);
        if (c.more) c.more(s);
        std::string error;
        const auto v = keyed::unarchive(s.top.bytes(), &error);
        EXPECT_FALSE(v) << c.name;
        EXPECT_NE(error.find("colour"), std::string::npos) << c.name << ": " << error;
    }
}

// Bit flips and cuts of an archive full of colours: an error, or a value that writes back.
TEST(ColourArchive, DamagedArchivesWithColoursNeverCrash) {
    const Value params = parameters();
    const Bytes keyedGood = keyed::archive(params);
    const Bytes streamGood = typedstream::archive(params);
    std::mt19937 rng(126);
    for (const Bytes* good : {&keyedGood, &streamGood}) {
        const bool isKeyed = good == &keyedGood;
        const auto check = [&](const Bytes& b) {
            const auto v = isKeyed ? keyed::unarchive(b) : typedstream::unarchive(b);
            if (v) {
                EXPECT_FALSE((isKeyed ? keyed::archive(*v) : typedstream::archive(*v)).empty());
            }
        };
        for (std::size_t n = 0; n < good->size(); ++n)
            check(Bytes(good->begin(), good->begin() + std::ptrdiff_t(n)));
        for (int i = 0; i < 3000; ++i) {
            Bytes b = *good;
            for (int f = 0; f < 1 + int(rng() % 3); ++f)
                b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
            check(b);
        }
    }
}

// The typed stream reads the RGB kinds and nothing else.
TEST(ColourArchive, TypedStreamColourKinds) {
    const Bytes good = typedstream::archive(Value(Color{0.5f, 0.25f, 1, 0.75f}));
    // The kind is the one-byte integer right after the "c" type text, whose shared string is the
    // first "c" of the stream after the class names.
    const std::string s(good.begin(), good.end());
    const std::size_t type = s.find(std::string("\x84\x01"
                                                "c",
                                                3));
    ASSERT_NE(type, std::string::npos);
    ASSERT_EQ(good[type + 3], 1);
    for (std::uint8_t kind : {std::uint8_t(2), std::uint8_t(3), std::uint8_t(6), std::uint8_t(0)}) {
        Bytes b = good;
        b[type + 3] = kind;
        const auto v = typedstream::unarchive(b);
        if (kind == 2) {
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, Value(Color{0.5f, 0.25f, 1, 0.75f}));
        } else {
            EXPECT_FALSE(v) << int(kind);
        }
    }
}

// A property list has no colour: it holds the text of the components, in both forms.
TEST(ColourArchive, PropertyListsHoldTheComponentsText) {
    const Value v = Dict{{"frame", Value(Color{0.5f, 0.25f, 1, 0.5f})}, {"solid", Value(Color{1, 1, 1, 1})}};
    for (plist::Format f : {plist::Format::XML, plist::Format::Binary}) {
        const auto back = plist::parse(plist::serialize(v, f));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, Value(Dict{{"frame", Value("0.5 0.25 1 0.5")}, {"solid", Value("1 1 1")}}));
        EXPECT_EQ(plist::colorFromComponentsText(*back->find("frame")->string()),
                  (Color{0.5f, 0.25f, 1, 0.5f}));
    }
}

} // namespace colour_archive_test
