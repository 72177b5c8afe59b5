#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/typed_stream.h"

namespace typed_stream_test {

using namespace q7n;
using plist::Array;
using plist::Data;
using plist::Date;
using plist::Dict;
using plist::Value;

namespace {

using Bytes = std::vector<std::uint8_t>;

Value sample() {
    Dict inner;
    inner["flag"] = true;
    inner["off"] = false;
    inner["small"] = 7;
    inner["negative"] = -120;  // one of the tag byte values: needs the 16-bit form
    inner["wide"] = 70000;     // 32-bit form
    inner["huge"] = 1LL << 40; // beyond 32 bits
    inner["real"] = 2.5;
    inner["text"] = std::string("Plate \xE2\x91\xA0"); // UTF-8 beyond ASCII
    inner["empty"] = std::string();
    inner["when"] = Date{789012345.25};
    Dict d;
    d["inner"] = inner;
    d["list"] = Array{Value(1), Value("two"), Value(Data{{0, 1, 2, 0xFF}}), Value(Array{}), Value(Dict{})};
    d["blob"] = Data{Bytes(300, 0xA5)}; // longer than a one-byte length
    d["nothing"] = Data{};
    return d;
}

TEST(TypedStream, WritesReadsBackAndWritesTheSameBytes) {
    const Value v = sample();
    const Bytes first = typedstream::archive(v);
    const auto back = typedstream::unarchive(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_EQ(typedstream::archive(*back), first);
}

TEST(TypedStream, StreamStartsWithTheLittleEndianHeader) {
    const Bytes b = typedstream::archive(Value(Dict{}));
    const Bytes head = {0x04, 0x0B, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x81, 0xE8, 0x03};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + std::ptrdiff_t(head.size())), head);
}

// Every root kind on its own, so that a fault in one class's contents shows by name.
TEST(TypedStream, EachKindAsTheRoot) {
    const std::vector<Value> roots = {Value(0),
                                      Value(-1),
                                      Value(127),
                                      Value(-111),
                                      Value(-32769),
                                      Value(true),
                                      Value(-0.125),
                                      Value("x"),
                                      Value(Data{{9}}),
                                      Value(Date{-5.5}),
                                      Value(Array{Value(Array{})})};
    for (const Value& v : roots) {
        const auto back = typedstream::unarchive(typedstream::archive(v));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
    }
}

// Rectangles, sizes and points travel as NSValue; the NSValue class named once by a number's
// chain is referred to afterwards, in either order of first use.
TEST(TypedStream, GeometryValuesRoundTrip) {
    using G = plist::Geometry;
    const Value rect(G{G::Kind::Rect, 3, 480 - 40, 12, 30});
    const Value size(G{G::Kind::Size, 0, 0, 640, 480});
    const Value point(G{G::Kind::Point, -2.5, 7, 0, 0});
    const std::vector<Value> roots = {rect, size, point, Value(Array{Value(1), rect, point}),
                                      Value(Array{size, Value(2.5), rect})};
    for (const Value& v : roots) {
        const Bytes first = typedstream::archive(v);
        const auto back = typedstream::unarchive(first);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        EXPECT_EQ(typedstream::archive(*back), first);
    }
    // A 32-bit host's rectangle of floats reads as the same geometry.
    Bytes b = typedstream::archive(rect);
    const std::string wide = "{CGRect={CGPoint=dd}{CGSize=dd}}";
    const std::string narrow = "{_NSRect={_NSPoint=ff}{_NSSize=ff}}";
    auto at = std::search(b.begin(), b.end(), wide.begin(), wide.end());
    ASSERT_NE(at, b.end());
    at[-1] = std::uint8_t(narrow.size());
    at = b.erase(at, at + std::ptrdiff_t(wide.size()));
    b.insert(at, narrow.begin(), narrow.end());
    // The four reals follow the shared type reference: rewrite them as floats.
    const auto tail = std::size_t(b.size() - 1 - 4 * 9);
    Bytes floats(b.begin(), b.begin() + std::ptrdiff_t(tail));
    for (float f : {3.0f, 440.0f, 12.0f, 30.0f}) {
        floats.push_back(0x83);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) floats.push_back(std::uint8_t(u >> (8 * i)));
    }
    floats.push_back(0x86);
    const auto narrowBack = typedstream::unarchive(floats);
    ASSERT_TRUE(narrowBack);
    EXPECT_EQ(*narrowBack, rect);
    // An unknown structure is damaged input.
    Bytes odd = typedstream::archive(size);
    const std::string sizeType = "{CGSize=dd}";
    auto s = std::search(odd.begin(), odd.end(), sizeType.begin(), sizeType.end());
    ASSERT_NE(s, odd.end());
    s[3] = 'X';
    EXPECT_FALSE(typedstream::unarchive(odd));
}

// A big-endian stream (the other signature) reads alike: a string "ab" as root.
TEST(TypedStream, ReadsTheBigEndianSignature) {
    const Bytes b = {0x04, 0x0B, 't',  'y',  'p',  'e',  'd',  's',  't',  'r',  'e', 'a', 'm',
                     0x81, 0x03, 0xE8, 0x84, 0x01, '@',  0x84, 0x84, 0x84, 0x08, 'N', 'S', 'S',
                     't',  'r',  'i',  'n',  'g',  0x01, 0x84, 0x84, 0x08, 'N',  'S', 'O', 'b',
                     'j',  'e',  'c',  't',  0x00, 0x85, 0x84, 0x01, '+',  0x02, 'a', 'b', 0x86};
    const auto v = typedstream::unarchive(b);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Value("ab"));
}

// The array [A, A, ...] of k entries, A an array of k strings: the first A written out, the others
// references to it.
Bytes repeated(int k) {
    Array inner(std::size_t(k), Value("y"));
    Array outer(std::size_t(k), Value("x"));
    outer[0] = inner;
    Bytes b = typedstream::archive(Value(outer));
    // Each "x" string object (new, class, type "+", length 1, 'x', end) becomes a reference to A,
    // the fourth entry of the object table (after the root and its two classes).
    const Bytes x = {0x01, 'x', 0x86};
    for (auto at = std::search(b.begin(), b.end(), x.begin(), x.end()); at != b.end();
         at = std::search(b.begin(), b.end(), x.begin(), x.end())) {
        at = b.erase(at - 3, at + 3);
        b.insert(at, 0x95);
    }
    return b;
}

TEST(TypedStream, ReferencesReadAsCopiesWithinMeasure) {
    const auto v = typedstream::unarchive(repeated(3));
    ASSERT_TRUE(v);
    const Array a(3, Value("y"));
    EXPECT_EQ(*v, Value(Array{Value(a), Value(a), Value(a)}));
    // A few hundred bytes of references that would stand for a hundred thousand values.
    EXPECT_FALSE(typedstream::unarchive(repeated(300)));
}

Bytes nested(int depth) {
    Value v = Array{};
    for (int i = 0; i < depth; ++i) v = Array{v};
    return typedstream::archive(v);
}

TEST(TypedStream, DamagedInputGivesNoValue) {
    const Bytes good = typedstream::archive(sample());
    const Bytes str = typedstream::archive(Value("abc"));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    for (std::size_t cut :
         {std::size_t(1), std::size_t(10), std::size_t(16), good.size() / 2, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut))});
    {
        Bytes b = good;
        b[2] = 'x'; // signature
        cases.push_back({"wrong signature", b});
    }
    {
        // The string's length byte sits just before its three bytes and the end tag.
        Bytes b = str;
        b[b.size() - 5] = 0x7F;
        cases.push_back({"length past the end", b});
        b[b.size() - 5] = 0xFF; // -1
        cases.push_back({"negative length", b});
    }
    {
        Bytes b = str;
        const std::string name = "NSString";
        auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
        ASSERT_NE(at, b.end());
        at[2] = 'X'; // NSXtring
        cases.push_back({"unknown class", b});
    }
    {
        Bytes b = str;
        b.back() = 0x00;
        cases.push_back({"no end tag", b});
    }
    {
        Bytes b = good;
        // a reference to a shared string that was never written
        const Bytes head(b.begin(), b.begin() + 16);
        Bytes bad = head;
        bad.push_back(0x7F);
        cases.push_back({"reference out of range", bad});
    }
    {
        // A dictionary whose key is a number: the array [1, 1] with its class renamed and its
        // count halved reads as one entry 1 = 1.
        Bytes b = typedstream::archive(Value(Array{Value(1), Value(1)}));
        const std::string cls = "\x07NSArray";
        auto c = std::search(b.begin(), b.end(), cls.begin(), cls.end());
        ASSERT_NE(c, b.end());
        const std::string dict = "\x0CNSDictionary";
        c = b.erase(c, c + std::ptrdiff_t(cls.size()));
        b.insert(c, dict.begin(), dict.end());
        const std::string count = "\x01i\x02";
        auto n = std::search(b.begin(), b.end(), count.begin(), count.end());
        ASSERT_NE(n, b.end());
        n[2] = 1;
        cases.push_back({"key no string", b});
    }
    cases.push_back({"nesting too deep", nested(typedstream::kMaxDepth + 2)});
    cases.push_back({"nesting far too deep", nested(400)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(typedstream::unarchive(c.bytes));
    }
    // The deepest nesting allowed still reads.
    EXPECT_TRUE(typedstream::unarchive(nested(typedstream::kMaxDepth - 1)));
}

} // namespace
} // namespace typed_stream_test

namespace {

// The image object of the add-in's requests: its TIFF bytes come back as an image, not as data,
// beside the other values of a request.
TEST(TypedStreamImage, AnImageObjectRoundTripsAsTheNSImageClass) {
    using namespace q7n;
    const std::vector<std::uint8_t> tiff = {0x49, 0x49, 0x2A, 0x00, 1, 2, 3, 0, 255};
    const plist::Value request = plist::Dict{{"messageId", plist::Value(101)},
                                             {"image", plist::Value(plist::Image{tiff})},
                                             {"data", plist::Value(plist::Data{tiff})}};
    const std::vector<std::uint8_t> bytes = typedstream::archive(request);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("NSImage"), std::string::npos);
    const auto back = typedstream::unarchive(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, request);
    ASSERT_TRUE(back->find("image") && back->find("image")->isImage());
    EXPECT_EQ(back->find("image")->image()->tiff, tiff);
    EXPECT_TRUE(back->find("data")->isData());
    // Cut anywhere inside the picture's bytes, the archive is refused.
    for (std::size_t cut = bytes.size() - 12; cut < bytes.size(); ++cut)
        EXPECT_FALSE(typedstream::unarchive(std::span(bytes).first(cut))) << cut;
}

} // namespace
