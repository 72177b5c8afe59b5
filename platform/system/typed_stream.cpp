/*
 * Turns a property-list tree into a typedstream archive and back. Writer walks the tree once and
 * appends to one byte vector; Reader moves one cursor over the bytes and rebuilds the tree,
 * throwing Damaged at the first thing it does not accept, which unarchive turns into an empty
 * result. Both sides number shared strings in one table, and objects together with classes in a
 * second one. The stream does not spell those numbers out: they follow from the order of writing
 * alone, so a change to the order of steps on one side has to be matched on the other.
 */
#include "platform/system/typed_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace q7n::typedstream {

// Named rather than anonymous: the build joins sources into one unit.
namespace stream_impl {
namespace {

constexpr std::uint8_t kInt16 = 0x81;
constexpr std::uint8_t kInt32 = 0x82;
constexpr std::uint8_t kReal = 0x83;
constexpr std::uint8_t kNew = 0x84;
constexpr std::uint8_t kNil = 0x85;
constexpr std::uint8_t kEnd = 0x86;
constexpr std::uint8_t kInt64 = 0x87;
// Tags take the byte values 0x80 to 0x91; a plain one-byte integer is any other value.
constexpr int kTagLow = -128, kTagHigh = -111;
// References count from the first value past the tags.
constexpr std::int64_t kRefBase = -110;

// Both signatures are 11 characters long, so Reader can check the length before it knows which of
// the two it has.
constexpr std::string_view kSigLittle = "streamtyped";
constexpr std::string_view kSigBig = "typedstream";
// Reader insists on this streamer version but takes any system version.
constexpr int kStreamerVersion = 4;
constexpr int kSystemVersion = 1000;

// One link of a class chain. The names point at string literals, so the views stay valid for the
// whole run.
struct ClassDef {
    std::string_view name;
    int version;
};

// The class chains the writer uses, most derived first.
constexpr ClassDef kDictChain[] = {{"NSDictionary", 0}, {"NSObject", 0}};
constexpr ClassDef kArrayChain[] = {{"NSArray", 0}, {"NSObject", 0}};
constexpr ClassDef kStringChain[] = {{"NSString", 1}, {"NSObject", 0}};
constexpr ClassDef kNumberChain[] = {{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}};
constexpr ClassDef kDataChain[] = {{"NSData", 0}, {"NSObject", 0}};
constexpr ClassDef kDateChain[] = {{"NSDate", 0}, {"NSObject", 0}};
constexpr ClassDef kValueChain[] = {{"NSValue", 0}, {"NSObject", 0}};
constexpr ClassDef kImageChain[] = {{"NSImage", 0}, {"NSObject", 0}};
constexpr ClassDef kColorChain[] = {{"NSColor", 0}, {"NSObject", 0}};

// A colour object's contents: its kind ("c"), then for the RGB kinds the four components ("ffff").
constexpr std::int64_t kColorCalibratedRGB = 1;
// Accepted on reading only. Writer stores the calibrated kind for every colour, so a device colour
// that is read and written again comes out as kind 1.
constexpr std::int64_t kColorDeviceRGB = 2;
constexpr std::string_view kColorComponentsType = "ffff";

// The structure types of geometry values as a 64-bit host writes them.
constexpr std::string_view kPointType = "{CGPoint=dd}";
constexpr std::string_view kSizeType = "{CGSize=dd}";
constexpr std::string_view kRectType = "{CGRect={CGPoint=dd}{CGSize=dd}}";

// Builds one archive: header() first, then root() once. The tables below last as long as the
// Writer, so each archive needs a fresh one.
class Writer {
public:
    std::vector<std::uint8_t> out;

    // Gives 04, 0B, the 11 signature characters, then 81 E8 03 for 1000. The signature carries no
    // type text and does not enter the shared string table.
    void header() {
        integer(kStreamerVersion);
        integer(std::int64_t(kSigLittle.size()));
        // Byte by byte: an insert of the signature's range makes GCC 12 at -O3 see a copy past
        // the vector's first small allocation that cannot happen.
        for (const char c : kSigLittle) out.push_back(std::uint8_t(c));
        integer(kSystemVersion);
    }

    // The first "@" becomes shared string 0, written as 84 01 40; each later "@" is the single
    // byte 0x92.
    void root(const plist::Value& v) {
        type("@");
        object(v);
    }

private:
    // Text to its number in order of first use. Type texts and class names share this table, and
    // std::less<> lets a string_view be looked up without building a string.
    std::map<std::string, std::int64_t, std::less<>> shared_;
    // Class name to its number in the count that objects_ keeps for objects and classes together.
    std::map<std::string, std::int64_t, std::less<>> classes_;
    // The next free number. Writer never refers back to an object, yet it must count them all, or
    // its class references would point at the wrong entries when read.
    std::int64_t objects_ = 0;

    void byte(std::uint8_t b) { out.push_back(b); }
    // Least significant byte first whatever the host's byte order, to agree with the "streamtyped"
    // signature.
    void little(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) byte(std::uint8_t(v >> (8 * i)));
    }

    // Picks the shortest form that holds the value. Values that would look like a tag go to 16
    // bits although they fit in a byte: -110 is the byte 0x92, but -120 becomes 81 88 FF. Reader
    // tells a tag from a number by this gap alone.
    void integer(std::int64_t v) {
        if (v >= -128 && v <= 127 && !(v >= kTagLow && v <= kTagHigh)) {
            byte(std::uint8_t(std::int8_t(v)));
        } else if (v >= std::numeric_limits<std::int16_t>::min() &&
                   v <= std::numeric_limits<std::int16_t>::max()) {
            byte(kInt16);
            little(std::uint64_t(v), 2);
        } else if (v >= std::numeric_limits<std::int32_t>::min() &&
                   v <= std::numeric_limits<std::int32_t>::max()) {
            byte(kInt32);
            little(std::uint64_t(v), 4);
        } else {
            byte(kInt64);
            little(std::uint64_t(v), 8);
        }
    }
    void real(double d) {
        byte(kReal);
        little(std::bit_cast<std::uint64_t>(d), 8);
    }
    void real32(float f) {
        byte(kReal);
        little(std::bit_cast<std::uint32_t>(f), 4);
    }
    // Number 0 is written as -110 and number 237 as 127, both one byte; number 238 becomes 128 and
    // takes the 16-bit form 81 80 00.
    void reference(std::int64_t index) { integer(index + kRefBase); }

    void sharedString(std::string_view s) {
        if (auto it = shared_.find(s); it != shared_.end()) {
            reference(it->second);
            return;
        }
        // Taken before the insertion, so the first string gets number 0. Reader arrives at the
        // same number by appending to its vector.
        const auto index = std::int64_t(shared_.size());
        shared_.emplace(std::string(s), index);
        byte(kNew);
        integer(std::int64_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void type(std::string_view t) { sharedString(t); }

    // Writes classes from the most derived upwards until one is already known. After a dictionary,
    // an array writes NSArray in full and then only a reference to NSObject. The reference ends
    // the chain without a nil, because the earlier chain already holds everything above that
    // class.
    template <std::size_t N> void classChain(const ClassDef (&chain)[N]) {
        for (const ClassDef& c : chain) {
            if (auto it = classes_.find(c.name); it != classes_.end()) {
                reference(it->second);
                return;
            }
            byte(kNew);
            // The class takes its number before its superclass does, the order in which
            // Reader::classChain adds its entries.
            classes_.emplace(std::string(c.name), objects_++);
            sharedString(c.name);
            integer(c.version);
        }
        byte(kNil);
    }

    // Opens the contents of an NSNumber or NSValue: the C text naming the value's type, then the
    // same text again as the type of the group that follows. The second one always comes out as a
    // reference, since the first has just put it in the table.
    void number(std::string_view objcType) {
        type("*");
        sharedString(objcType);
        type(objcType);
    }

    void object(const plist::Value& v) {
        byte(kNew);
        // The object takes its number ahead of its class and contents. For an empty dictionary as
        // root, the object is 0, NSDictionary 1 and NSObject 2.
        ++objects_;
        // A type of value without a branch here would still compile, but would leave only the
        // start and end tags, which Reader refuses. A new type needs a branch here, a Kind and a
        // case in Reader::contents.
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, plist::Dict>) {
                    classChain(kDictChain);
                    type("i");
                    integer(std::int64_t(x.size()));
                    for (const auto& [key, value] : x) {
                        type("@");
                        // A key is a full string object and uses up an object number like any
                        // other value.
                        object(plist::Value(key));
                        type("@");
                        object(value);
                    }
                } else if constexpr (std::is_same_v<T, plist::Array>) {
                    classChain(kArrayChain);
                    type("i");
                    integer(std::int64_t(x.size()));
                    for (const auto& value : x) {
                        type("@");
                        object(value);
                    }
                } else if constexpr (std::is_same_v<T, std::string>) {
                    classChain(kStringChain);
                    type("+");
                    integer(std::int64_t(x.size()));
                    out.insert(out.end(), x.begin(), x.end());
                } else if constexpr (std::is_same_v<T, bool>) {
                    classChain(kNumberChain);
                    number("c");
                    integer(x ? 1 : 0);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    classChain(kNumberChain);
                    // The type text follows the range, while integer() chooses the bytes on its
                    // own: 5 is "i" and one byte, 3000000000 is "q" and the 64-bit form.
                    const bool small = x >= std::numeric_limits<std::int32_t>::min() &&
                                       x <= std::numeric_limits<std::int32_t>::max();
                    number(small ? "i" : "q");
                    integer(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    classChain(kNumberChain);
                    number("d");
                    real(x);
                } else if constexpr (std::is_same_v<T, plist::Data>) {
                    classChain(kDataChain);
                    type("i");
                    integer(std::int64_t(x.bytes.size()));
                    // The length is part of the type text, so 3 bytes give "[3c]". Blocks of equal
                    // length share one text; each new length adds an entry to the table.
                    type("[" + std::to_string(x.bytes.size()) + "c]");
                    out.insert(out.end(), x.bytes.begin(), x.bytes.end());
                } else if constexpr (std::is_same_v<T, plist::Date>) {
                    classChain(kDateChain);
                    type("d");
                    real(x.secondsSince2001);
                } else if constexpr (std::is_same_v<T, plist::Image>) {
                    // The picture's TIFF bytes as the contents of the image object.
                    classChain(kImageChain);
                    type("i");
                    integer(std::int64_t(x.tiff.size()));
                    type("[" + std::to_string(x.tiff.size()) + "c]");
                    out.insert(out.end(), x.tiff.begin(), x.tiff.end());
                } else if constexpr (std::is_same_v<T, plist::Color>) {
                    classChain(kColorChain);
                    type("c");
                    integer(kColorCalibratedRGB);
                    type(kColorComponentsType);
                    for (const float f : {x.red, x.green, x.blue, x.alpha}) real32(f);
                } else if constexpr (std::is_same_v<T, plist::Geometry>) {
                    classChain(kValueChain);
                    if (x.kind == plist::Geometry::Kind::Point) {
                        number(kPointType);
                        real(x.x);
                        real(x.y);
                    } else if (x.kind == plist::Geometry::Kind::Size) {
                        number(kSizeType);
                        real(x.width);
                        real(x.height);
                    } else {
                        number(kRectType);
                        real(x.x);
                        real(x.y);
                        real(x.width);
                        real(x.height);
                    }
                }
            },
            v.storage());
        byte(kEnd);
    }
};

// Thrown for any input Reader refuses and caught in unarchive. It carries no reason, as callers
// learn only that there is no value.
struct Damaged {};

enum class Kind { Dict, Array, String, Number, Data, Date, Value, Image, Color };

// Looks up the most derived class only, so a subclass not listed here is refused even when its
// superclass is known. Mutable classes read as their plain kinds and are written back under the
// plain names.
std::optional<Kind> kindOfClass(std::string_view name) {
    static const std::map<std::string_view, Kind> kinds = {
        {"NSDictionary", Kind::Dict},  {"NSMutableDictionary", Kind::Dict},
        {"NSArray", Kind::Array},      {"NSMutableArray", Kind::Array},
        {"NSString", Kind::String},    {"NSMutableString", Kind::String},
        {"NSNumber", Kind::Number},    {"NSData", Kind::Data},
        {"NSMutableData", Kind::Data}, {"NSDate", Kind::Date},
        {"NSValue", Kind::Value},      {"NSImage", Kind::Image},
        {"NSColor", Kind::Color},
    };
    auto it = kinds.find(name);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

// Reads one archive from a span it does not own; the bytes must outlive the Reader. It is used for
// a single read(), since cursor and tables are never reset.
class Reader {
public:
    // Values read, references counted at the size of what they copy: a few bytes of references to
    // references may not stand for more values than an archive of this size plainly holds.
    explicit Reader(std::span<const std::uint8_t> b) : b_(b), budget_(16 * b.size() + 256) {}

    // The version and the signature length come before the byte order is known. Their expected
    // values, 4 and 11, fit in one byte, where the order does not matter. Bytes after the root
    // object are not looked at.
    plist::Value read() {
        if (integer() != kStreamerVersion) throw Damaged{};
        const std::int64_t n = integer();
        if (n != std::int64_t(kSigLittle.size())) throw Damaged{};
        const std::string sig = bytes(std::size_t(n));
        if (sig == kSigLittle) {
            little_ = true;
        } else if (sig == kSigBig) {
            little_ = false;
        } else {
            throw Damaged{};
        }
        (void)integer(); // system version: any
        expectType("@");
        return object(0);
    }

private:
    // One number in the table that objects and classes share. It stays Pending while being read,
    // and a reference must find the state it expects: a class where a class is due, an object
    // where an object is due.
    struct Entry {
        enum { Pending, Class, Object } state = Pending;
        std::string className;
        plist::Value value;
        // Values this object stands for, itself included; a later reference to it is charged this
        // much.
        std::size_t nodes = 0;
    };

    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
    bool little_ = true;
    std::vector<std::string> shared_;
    std::vector<Entry> objects_;
    std::size_t budget_;
    std::size_t nodes_ = 0;

    // Called for each new object and, with the whole size of the target, for each reference before
    // its value is copied. An archive of 100 bytes may reach 1856 values.
    void count(std::size_t n) {
        nodes_ += n;
        if (nodes_ > budget_) throw Damaged{};
    }

    // Cannot wrap below zero, because every step checks the bytes left before it moves pos_.
    std::size_t remaining() const { return b_.size() - pos_; }
    std::uint8_t byte() {
        if (pos_ >= b_.size()) throw Damaged{};
        return b_[pos_++];
    }
    std::uint64_t fixed(int size) {
        if (remaining() < std::size_t(size)) throw Damaged{};
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint64_t part = b_[pos_ + std::size_t(i)];
            // For big-endian input the first byte lands highest: 03 E8 gives 0x03 << 8 | 0xE8,
            // which is 1000.
            v |= little_ ? part << (8 * i) : part << (8 * (size - 1 - i));
        }
        pos_ += std::size_t(size);
        return v;
    }
    std::string bytes(std::size_t n) {
        if (remaining() < n) throw Damaged{};
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    // A length or count that the remaining bytes can hold (each item takes at least one byte).
    std::size_t length() {
        const std::int64_t n = integer();
        if (n < 0 || std::uint64_t(n) > remaining()) throw Damaged{};
        return std::size_t(n);
    }

    // Takes a byte that is already read, since callers often have to test it for the new or nil
    // tag first. The narrow casts restore the sign: 88 FF becomes -120.
    std::int64_t integerAfter(std::uint8_t tag) {
        switch (tag) {
        case kInt16:
            return std::int16_t(fixed(2));
        case kInt32:
            return std::int32_t(fixed(4));
        case kInt64:
            return std::int64_t(fixed(8));
        default:
            // Any other tag is no number. This also stops a real, nil or end tag from passing as a
            // reference.
            if (tag >= 0x80 && tag <= 0x91) throw Damaged{};
            return std::int8_t(tag);
        }
    }
    std::int64_t integer() { return integerAfter(byte()); }
    // A real may also be stored as an integer, so the byte 01 reads as 1.0. The size matters only
    // after the real tag, which does not say whether 4 or 8 bytes follow.
    double real(int size) {
        const std::uint8_t tag = byte();
        if (tag != kReal) return double(integerAfter(tag));
        if (size == 4) return double(std::bit_cast<float>(std::uint32_t(fixed(4))));
        return std::bit_cast<double>(fixed(8));
    }
    // Only entries already in the table can be referred to: 0x92 means number 0 and is damaged
    // while the table is empty.
    std::size_t referenceAfter(std::uint8_t tag, std::size_t count) {
        const std::int64_t index = integerAfter(tag) - kRefBase;
        if (index < 0 || std::uint64_t(index) >= count) throw Damaged{};
        return std::size_t(index);
    }

    // The returned reference lasts only until the next shared string is read, which may grow the
    // vector and move its elements. Copy the text if it is needed longer.
    const std::string& sharedString() {
        const std::uint8_t tag = byte();
        if (tag == kNew) {
            const std::size_t n = length();
            shared_.push_back(bytes(n));
            return shared_.back();
        }
        return shared_[referenceAfter(tag, shared_.size())];
    }
    void expectType(std::string_view t) {
        if (sharedString() != t) throw Damaged{};
    }

    // The most derived class of a chain; an empty name for the nil that ends it.
    std::string classChain(int depth) {
        if (depth > kMaxDepth) throw Damaged{};
        const std::uint8_t tag = byte();
        if (tag == kNil) return {};
        if (tag != kNew) {
            const Entry& e = objects_[referenceAfter(tag, objects_.size())];
            if (e.state != Entry::Class) throw Damaged{};
            return e.className;
        }
        // Kept as an index, because reading the superclasses may grow objects_ and move its
        // entries.
        const std::size_t index = objects_.size();
        objects_.emplace_back();
        std::string name = sharedString();
        (void)integer(); // class version: every version reads alike
        objects_[index].state = Entry::Class;
        objects_[index].className = name;
        (void)classChain(depth + 1);
        return name;
    }

    // The root is at depth 0 and kMaxDepth itself is still accepted, so 65 nested levels can be
    // read. The limit bounds the recursion between object() and contents().
    plist::Value object(int depth) {
        if (depth > kMaxDepth) throw Damaged{};
        const std::uint8_t tag = byte();
        if (tag != kNew) {
            // nil, or an object read before; one still being read would be a cycle.
            if (tag == kNil) throw Damaged{};
            const Entry& e = objects_[referenceAfter(tag, objects_.size())];
            if (e.state != Entry::Object) throw Damaged{};
            count(e.nodes);
            return e.value;
        }
        const std::size_t index = objects_.size();
        objects_.emplace_back();
        const std::size_t before = nodes_;
        count(1);
        const std::string name = classChain(0);
        const auto kind = kindOfClass(name);
        if (!kind) throw Damaged{};
        plist::Value v = contents(*kind, depth);
        if (byte() != kEnd) throw Damaged{};
        // Marked as an object only after the end tag, so a reference from inside its own contents
        // still finds it Pending and is refused.
        objects_[index].state = Entry::Object;
        objects_[index].value = v;
        objects_[index].nodes = nodes_ - before;
        return v;
    }

    // A point, size or rectangle value, written by a 64-bit ("d") or 32-bit ("f") host under the
    // Core Graphics or the Foundation structure names; any other structure is not read.
    plist::Value geometry() {
        expectType("*");
        // A copy, because expectType reads another shared string and may move the table.
        const std::string t = sharedString();
        expectType(t);
        // The structure names accepted below contain neither letter, so this counts the
        // components: "{CGRect={CGPoint=dd}{CGSize=dd}}" gives 4.
        const auto fields = std::count_if(t.begin(), t.end(), [](char c) { return c == 'd' || c == 'f'; });
        const bool wide = t.find('d') != std::string::npos && t.find('f') == std::string::npos;
        const int size = wide ? 8 : 4;
        plist::Geometry g;
        if (t.rfind("{CGRect=", 0) == 0 || t.rfind("{_NSRect=", 0) == 0) {
            if (fields != 4) throw Damaged{};
            g.kind = plist::Geometry::Kind::Rect;
            g.x = real(size);
            g.y = real(size);
            g.width = real(size);
            g.height = real(size);
        } else if (t.rfind("{CGSize=", 0) == 0 || t.rfind("{_NSSize=", 0) == 0) {
            if (fields != 2) throw Damaged{};
            g.kind = plist::Geometry::Kind::Size;
            g.width = real(size);
            g.height = real(size);
        } else if (t.rfind("{CGPoint=", 0) == 0 || t.rfind("{_NSPoint=", 0) == 0) {
            if (fields != 2) throw Damaged{};
            g.kind = plist::Geometry::Kind::Point;
            g.x = real(size);
            g.y = real(size);
        } else {
            throw Damaged{};
        }
        return g;
    }

    // An RGB colour; the other kinds of colour (grey, CMYK, named) are not read.
    plist::Value color() {
        expectType("c");
        const std::int64_t kind = integer();
        if (kind != kColorCalibratedRGB && kind != kColorDeviceRGB) throw Damaged{};
        expectType(kColorComponentsType);
        float c[4];
        for (float& f : c) {
            f = float(real(4));
            // Infinity and NaN are refused as colour components. Values outside 0 to 1 are let
            // through.
            if (!std::isfinite(f)) throw Damaged{};
        }
        return plist::Color{c[0], c[1], c[2], c[3]};
    }

    plist::Value contents(Kind kind, int depth) {
        switch (kind) {
        case Kind::Dict: {
            expectType("i");
            const std::size_t n = length();
            plist::Dict d;
            for (std::size_t i = 0; i < n; ++i) {
                expectType("@");
                plist::Value key = object(depth + 1);
                if (!key.isString()) throw Damaged{};
                expectType("@");
                plist::Value value = object(depth + 1);
                // A second entry under the same key is damage; neither of the two is preferred.
                if (!d.emplace(*key.string(), std::move(value)).second) throw Damaged{};
            }
            return d;
        }
        case Kind::Array: {
            expectType("i");
            const std::size_t n = length();
            plist::Array a;
            for (std::size_t i = 0; i < n; ++i) {
                expectType("@");
                a.push_back(object(depth + 1));
            }
            return a;
        }
        case Kind::String: {
            expectType("+");
            return bytes(length());
        }
        case Kind::Number: {
            expectType("*");
            const std::string t = sharedString();
            expectType(t);
            if (t == "c" || t == "C") {
                const std::int64_t v = integer();
                // Only a signed "c" holding 0 or 1 is a Boolean, as Writer stores them. A "c" of 5
                // or a "C" of 1 stays an integer.
                if (t == "c" && (v == 0 || v == 1)) return v == 1;
                return v;
            }
            if (t == "s" || t == "S" || t == "i" || t == "I" || t == "l" || t == "L" || t == "q" || t == "Q")
                return integer();
            if (t == "f") return real(4);
            if (t == "d") return real(8);
            throw Damaged{};
        }
        case Kind::Data:
        case Kind::Image: {
            expectType("i");
            const std::size_t n = length();
            // The length is given twice and both must agree: a count of 3 has to be followed by
            // "[3c]".
            expectType("[" + std::to_string(n) + "c]");
            const std::string s = bytes(n);
            std::vector<std::uint8_t> b(s.begin(), s.end());
            if (kind == Kind::Image) return plist::Image{std::move(b)};
            return plist::Data{std::move(b)};
        }
        case Kind::Date: {
            expectType("d");
            return plist::Date{real(8)};
        }
        case Kind::Value:
            return geometry();
        case Kind::Color:
            return color();
        }
        throw Damaged{};
    }
};

} // namespace
} // namespace stream_impl

using namespace stream_impl;

std::vector<std::uint8_t> archive(const plist::Value& root) {
    Writer w;
    w.header();
    w.root(root);
    // The move is spelled out because out is a member, which a plain return would copy.
    return std::move(w.out);
}

// Empty input fails on its first byte and gives no value. Only Damaged is caught, so an exception
// such as std::bad_alloc still reaches the caller.
std::optional<plist::Value> unarchive(std::span<const std::uint8_t> bytes) {
    try {
        return Reader(bytes).read();
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

} // namespace q7n::typedstream
