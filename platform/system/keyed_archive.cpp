// The keyed object archive: writing builds the object table as libplist nodes and hands them to the
// binary writer; reading lets libplist read the bytes only after the property-list pre-walk (UIDs
// admitted), then rebuilds the value tree from the table with every reference checked.
//
// Invariants of reading: a UID is followed only when it names an entry of the table other than
// "$null"; an entry is never entered while it is being rebuilt (an object inside itself is damage,
// not a loop); the nesting is at most kMaxDepth and at most kMaxValues values are made in all, so
// that entries shared by many containers cannot blow the tree up. Counts come from libplist's
// nodes, which the pre-walk has bounded by the size of the bytes.
#include "platform/system/keyed_archive.h"

#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/property_list_impl.h"

namespace q7n::keyed {
namespace {

constexpr std::uint64_t kArchiveVersion = 100000;
constexpr std::string_view kArchiver = "NSKeyedArchiver";
constexpr std::string_view kNull = "$null";
constexpr std::string_view kRootKey = "root";
constexpr int kMaxDepth = 256;
constexpr std::uint64_t kMaxValues = 1'000'000;

// How an object of a class keeps its contents.
enum class Shape : std::uint8_t { Array, Dict, String, Data, Color };

// A colour object: its colour space (1 calibrated RGB, 2 device RGB, the only ones read) and its
// components as text in a data member, closed by a NUL.
constexpr const char* kColorSpaceKey = "NSColorSpace";
constexpr const char* kRgbKey = "NSRGB";
constexpr std::uint64_t kCalibratedRGB = 1;
constexpr std::uint64_t kDeviceRGB = 2;

struct ClassEntry {
    std::string_view name;
    Shape shape;
    std::array<std::string_view, 3> chain; // "$classes": the class, its superclasses, then empty
};

// The classes read; the first of each shape is the one written. More classes join by a row here
// and a case in Reader::contents and Writer::object.
constexpr ClassEntry kClasses[] = {
    {"NSMutableArray", Shape::Array, {"NSMutableArray", "NSArray", "NSObject"}},
    {"NSArray", Shape::Array, {"NSArray", "NSObject", {}}},
    {"NSMutableDictionary", Shape::Dict, {"NSMutableDictionary", "NSDictionary", "NSObject"}},
    {"NSDictionary", Shape::Dict, {"NSDictionary", "NSObject", {}}},
    {"NSMutableString", Shape::String, {"NSMutableString", "NSString", "NSObject"}},
    {"NSString", Shape::String, {"NSString", "NSObject", {}}},
    {"NSMutableData", Shape::Data, {"NSMutableData", "NSData", "NSObject"}},
    {"NSData", Shape::Data, {"NSData", "NSObject", {}}},
    {"NSColor", Shape::Color, {"NSColor", "NSObject", {}}},
};

const ClassEntry* classNamed(std::string_view name) {
    for (const auto& c : kClasses)
        if (c.name == name) return &c;
    return nullptr;
}

const ClassEntry& classWritten(Shape shape) {
    for (const auto& c : kClasses)
        if (c.shape == shape) return c;
    return kClasses[0];
}

std::string textOf(plist_t n) {
    std::uint64_t len = 0;
    const char* p = plist_get_string_ptr(n, &len);
    return p ? std::string(p, std::size_t(len)) : std::string();
}

bool isType(plist_t n, plist_type t) {
    return n && plist_get_node_type(n) == t;
}

// ---- Writing ------------------------------------------------------------------------------------

class Writer {
public:
    Writer() : objects_(plist_new_array()) { append(plist_new_string(std::string(kNull).c_str())); }

    // The UID of the value's entry; nothing when the tree holds a value with no class here.
    std::optional<std::uint64_t> object(const plist::Value& v) {
        if (const auto* b = std::get_if<bool>(&v.storage())) return append(plist_new_bool(*b ? 1 : 0));
        if (const auto* i = std::get_if<std::int64_t>(&v.storage()))
            return append(plist_new_uint(static_cast<std::uint64_t>(*i)));
        if (const auto* d = std::get_if<double>(&v.storage())) return append(plist_new_real(*d));
        if (const auto* s = v.string()) return string(*s);
        if (const auto* d = v.data()) return data(d->bytes);
        if (const auto* a = v.array()) {
            const std::uint64_t uid = append(plist_new_dict());
            plist_t members = member(uid, "NS.objects");
            for (const auto& item : *a) {
                auto u = object(item);
                if (!u) return std::nullopt;
                plist_array_append_item(members, plist_new_uid(*u));
            }
            return classed(uid, Shape::Array);
        }
        if (const auto* d = v.dict()) {
            const std::uint64_t uid = append(plist_new_dict());
            plist_t keys = member(uid, "NS.keys");
            plist_t values = member(uid, "NS.objects");
            for (const auto& [k, item] : *d) plist_array_append_item(keys, plist_new_uid(string(k)));
            for (const auto& [k, item] : *d) {
                auto u = object(item);
                if (!u) return std::nullopt;
                plist_array_append_item(values, plist_new_uid(*u));
            }
            return classed(uid, Shape::Dict);
        }
        if (const auto* c = v.color()) {
            std::string text = plist::colorComponentsText(*c);
            text.push_back('\0');
            // Equal colours are one entry: their components are a data member, see data().
            if (auto it = colours_.find(text); it != colours_.end()) return it->second;
            const std::uint64_t uid = append(plist_new_dict());
            plist_dict_set_item(entry(uid), kColorSpaceKey, plist_new_uint(kCalibratedRGB));
            plist_dict_set_item(entry(uid), kRgbKey, plist_new_data(text.data(), text.size()));
            colours_.emplace(std::move(text), uid);
            return classed(uid, Shape::Color);
        }
        return std::nullopt; // dates, geometry values and images
    }

    plist::Node finish(std::uint64_t root) {
        plist::Node top(plist_new_dict());
        auto t = static_cast<plist_t>(top.get());
        plist_dict_set_item(t, "$version", plist_new_uint(kArchiveVersion));
        plist_dict_set_item(t, "$archiver", plist_new_string(std::string(kArchiver).c_str()));
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, std::string(kRootKey).c_str(), plist_new_uid(root));
        plist_dict_set_item(t, "$top", topDict);
        plist_dict_set_item(t, "$objects", objects_.release());
        return top;
    }

private:
    plist_t objects() const { return static_cast<plist_t>(objects_.get()); }

    std::uint64_t append(plist_t n) {
        plist_array_append_item(objects(), n);
        return plist_array_get_size(objects()) - 1;
    }

    plist_t entry(std::uint64_t uid) const { return plist_array_get_item(objects(), std::uint32_t(uid)); }

    // A new, empty array of UIDs under `key` of the entry.
    plist_t member(std::uint64_t uid, const char* key) {
        plist_dict_set_item(entry(uid), key, plist_new_array());
        return plist_dict_get_item(entry(uid), key);
    }

    // Each distinct string is one entry, as dictionary keys repeat in every entry of a list.
    std::uint64_t string(const std::string& s) {
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        const std::uint64_t uid = append(plist_new_string(s.c_str()));
        strings_.emplace(s, uid);
        return uid;
    }

    // Each distinct data is one entry. The binary writer merges equal data objects only when
    // their addresses happen to hash alike, so two equal data left apart would make the bytes of
    // one value differ from one call to the next with the heap's state.
    std::uint64_t data(const std::vector<std::uint8_t>& bytes) {
        // Kept as text: GCC's optimiser misreads the byte vectors' three-way compare as an
        // unbounded read and stops a warning-free build.
        std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        auto it = data_.find(key);
        if (it != data_.end()) return it->second;
        const std::uint64_t uid = append(plist_new_data(key.data(), key.size()));
        data_.emplace(std::move(key), uid);
        return uid;
    }

    std::uint64_t classed(std::uint64_t uid, Shape shape) {
        const ClassEntry& c = classWritten(shape);
        auto it = classes_.find(c.name);
        std::uint64_t cls = 0;
        if (it != classes_.end()) {
            cls = it->second;
        } else {
            plist_t e = plist_new_dict();
            plist_t chain = plist_new_array();
            for (auto name : c.chain)
                if (!name.empty())
                    plist_array_append_item(chain, plist_new_string(std::string(name).c_str()));
            plist_dict_set_item(e, "$classes", chain);
            plist_dict_set_item(e, "$classname", plist_new_string(std::string(c.name).c_str()));
            cls = append(e);
            classes_.emplace(c.name, cls);
        }
        plist_dict_set_item(entry(uid), "$class", plist_new_uid(cls));
        return uid;
    }

    plist::Node objects_;
    std::map<std::string, std::uint64_t, std::less<>> strings_;
    std::map<std::string, std::uint64_t, std::less<>> data_;
    std::map<std::string, std::uint64_t> colours_;
    std::map<std::string_view, std::uint64_t> classes_;
};

// ---- Reading ------------------------------------------------------------------------------------

// The object a failure names: an entry of the table, or the top dictionary for the root.
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

std::string objectName(std::uint64_t uid) {
    return uid == kTop ? std::string("\"$top\"") : "object " + std::to_string(uid);
}

class Reader {
public:
    explicit Reader(plist_t objects)
        : objects_(objects), count_(plist_array_get_size(objects)), open_(count_, false) {}

    const std::string& error() const { return error_; }

    // The value of the entry a UID node names, from inside entry `from`.
    std::optional<plist::Value> follow(plist_t uidNode, std::uint64_t from, int depth) {
        auto uid = target(uidNode, from);
        if (!uid) return std::nullopt;
        return object(*uid, depth);
    }

private:
    // Keeps the first fault, the one the others follow from.
    void fail(std::uint64_t uid, const std::string& text) {
        if (error_.empty()) error_ = objectName(uid) + " " + text;
    }

    // The entry a UID node names, when it is a UID of a real entry.
    std::optional<std::uint64_t> target(plist_t uidNode, std::uint64_t from) {
        std::uint64_t uid = 0;
        if (!isType(uidNode, PLIST_UID)) {
            fail(from, "holds a reference that is no UID");
            return std::nullopt;
        }
        plist_get_uid_val(uidNode, &uid);
        if (uid == 0) {
            fail(from, "names $null where a value is needed");
            return std::nullopt;
        }
        if (uid >= count_) {
            fail(from, "names object " + std::to_string(uid) + ", past the " + std::to_string(count_) +
                           " of the table");
            return std::nullopt;
        }
        return uid;
    }

    std::optional<plist::Value> object(std::uint64_t uid, int depth) {
        if (depth > kMaxDepth) {
            fail(uid, "is nested deeper than " + std::to_string(kMaxDepth));
            return std::nullopt;
        }
        if (open_[uid]) {
            fail(uid, "contains itself");
            return std::nullopt;
        }
        if (++made_ > kMaxValues) {
            fail(uid, "makes the archive spell out more than " + std::to_string(kMaxValues) + " values");
            return std::nullopt;
        }
        plist_t n = plist_array_get_item(objects_, std::uint32_t(uid));
        if (!isType(n, PLIST_DICT)) {
            auto leaf = plist::leafFromNode(n);
            if (!leaf) fail(uid, "is of no archived kind");
            return leaf;
        }
        open_[uid] = true;
        auto v = contents(n, uid, depth);
        open_[uid] = false;
        return v;
    }

    // The class entry an object's "$class" names.
    const ClassEntry* classOf(plist_t n, std::uint64_t uid) {
        plist_t ref = plist_dict_get_item(n, "$class");
        if (!ref) {
            fail(uid, "is a dictionary without a class");
            return nullptr;
        }
        auto cls = target(ref, uid);
        if (!cls) return nullptr;
        plist_t e = plist_array_get_item(objects_, std::uint32_t(*cls));
        plist_t name = isType(e, PLIST_DICT) ? plist_dict_get_item(e, "$classname") : nullptr;
        if (!isType(name, PLIST_STRING)) {
            fail(uid, "names a class that is no class entry");
            return nullptr;
        }
        if (plist_t chain = plist_dict_get_item(e, "$classes")) {
            bool good = isType(chain, PLIST_ARRAY);
            const std::uint32_t count = good ? plist_array_get_size(chain) : 0;
            for (std::uint32_t i = 0; good && i < count; ++i)
                good = isType(plist_array_get_item(chain, i), PLIST_STRING);
            if (!good) {
                fail(uid, "names a class whose superclasses are no array of names");
                return nullptr;
            }
        }
        const std::string className = textOf(name);
        const ClassEntry* c = classNamed(className);
        if (!c) fail(uid, "is of class \"" + className + "\", which is not read here");
        return c;
    }

    // The array node under `key` of an object.
    plist_t arrayOf(plist_t n, std::uint64_t uid, const char* key) {
        plist_t a = plist_dict_get_item(n, key);
        if (isType(a, PLIST_ARRAY)) return a;
        fail(uid, std::string("has no array \"") + key + "\"");
        return nullptr;
    }

    std::optional<plist::Value> contents(plist_t n, std::uint64_t uid, int depth) {
        const ClassEntry* c = classOf(n, uid);
        if (!c) return std::nullopt;
        switch (c->shape) {
        case Shape::Array: {
            plist_t members = arrayOf(n, uid, "NS.objects");
            if (!members) return std::nullopt;
            const std::uint32_t count = plist_array_get_size(members);
            plist::Array a;
            a.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                auto item = follow(plist_array_get_item(members, i), uid, depth + 1);
                if (!item) return std::nullopt;
                a.push_back(std::move(*item));
            }
            return plist::Value(std::move(a));
        }
        case Shape::Dict: {
            plist_t keys = arrayOf(n, uid, "NS.keys");
            plist_t values = keys ? arrayOf(n, uid, "NS.objects") : nullptr;
            if (!values) return std::nullopt;
            const std::uint32_t count = plist_array_get_size(keys);
            if (plist_array_get_size(values) != count) {
                fail(uid, "has " + std::to_string(count) + " keys but " +
                              std::to_string(plist_array_get_size(values)) + " values");
                return std::nullopt;
            }
            plist::Dict d;
            for (std::uint32_t i = 0; i < count; ++i) {
                auto k = follow(plist_array_get_item(keys, i), uid, depth + 1);
                if (!k) return std::nullopt;
                if (!k->isString()) {
                    fail(uid, "has a key that is no string");
                    return std::nullopt;
                }
                auto item = follow(plist_array_get_item(values, i), uid, depth + 1);
                if (!item) return std::nullopt;
                if (!d.emplace(*k->string(), std::move(*item)).second) {
                    fail(uid, "has the key \"" + *k->string() + "\" twice");
                    return std::nullopt;
                }
            }
            return plist::Value(std::move(d));
        }
        case Shape::String:
        case Shape::Data: {
            const bool text = c->shape == Shape::String;
            plist_t inner = plist_dict_get_item(n, text ? "NS.string" : "NS.data");
            auto v =
                isType(inner, text ? PLIST_STRING : PLIST_DATA) ? plist::leafFromNode(inner) : std::nullopt;
            if (!v)
                fail(uid,
                     "of class \"" + std::string(c->name) + "\" holds no " + (text ? "UTF-8 text" : "data"));
            return v;
        }
        case Shape::Color:
            return color(n, uid);
        }
        return std::nullopt;
    }

    // An RGB colour object; any other colour space, or components that are no text of three or
    // four finite numbers, is damage.
    std::optional<plist::Value> color(plist_t n, std::uint64_t uid) {
        plist_t space = plist_dict_get_item(n, kColorSpaceKey);
        std::uint64_t s = 0;
        if (isType(space, PLIST_UINT)) plist_get_uint_val(space, &s);
        if (s != kCalibratedRGB && s != kDeviceRGB) {
            fail(uid, "is a colour of no RGB colour space");
            return std::nullopt;
        }
        plist_t rgb = plist_dict_get_item(n, kRgbKey);
        std::uint64_t len = 0;
        const char* p = isType(rgb, PLIST_DATA) ? plist_get_data_ptr(rgb, &len) : nullptr;
        auto c = p ? plist::colorFromComponentsText(std::string_view(p, std::size_t(len))) : std::nullopt;
        if (!c) {
            fail(uid, "is a colour whose components are no text of three or four numbers");
            return std::nullopt;
        }
        return plist::Value(*c);
    }

    plist_t objects_;
    std::uint64_t count_;
    std::vector<bool> open_;
    std::uint64_t made_ = 0;
    std::string error_;
};

// The root's value from the archive's top dictionary; `why` is set when there is none.
std::optional<plist::Value> fromTop(plist_t top, std::string& why) {
    auto refuse = [&](std::string text) {
        why = std::move(text);
        return std::nullopt;
    };
    if (!isType(top, PLIST_DICT)) return refuse("the top object is no dictionary");
    plist_t archiver = plist_dict_get_item(top, "$archiver");
    if (!isType(archiver, PLIST_STRING) || textOf(archiver) != kArchiver)
        return refuse("\"$archiver\" is not \"NSKeyedArchiver\"");
    plist_t version = plist_dict_get_item(top, "$version");
    std::uint64_t v = 0;
    if (isType(version, PLIST_UINT)) plist_get_uint_val(version, &v);
    if (v != kArchiveVersion) return refuse("\"$version\" is not 100000");
    plist_t objects = plist_dict_get_item(top, "$objects");
    if (!isType(objects, PLIST_ARRAY) || plist_array_get_size(objects) == 0)
        return refuse("\"$objects\" is no array of objects");
    plist_t null = plist_array_get_item(objects, 0);
    if (!isType(null, PLIST_STRING) || textOf(null) != kNull)
        return refuse("object 0 of \"$objects\" is not \"$null\"");
    plist_t topDict = plist_dict_get_item(top, "$top");
    plist_t root =
        isType(topDict, PLIST_DICT) ? plist_dict_get_item(topDict, std::string(kRootKey).c_str()) : nullptr;
    if (!root) return refuse("\"$top\" names no root");
    Reader reader(objects);
    auto value = reader.follow(root, kTop, 0);
    if (!value) why = reader.error();
    return value;
}

} // namespace

std::vector<std::uint8_t> archive(const plist::Value& root) {
    Writer writer;
    auto uid = writer.object(root);
    if (!uid) return {};
    plist::Node top = writer.finish(*uid);
    return plist::nodeBytes(static_cast<plist_t>(top.get()), plist::Format::Binary);
}

std::optional<plist::Value> unarchive(std::span<const std::uint8_t> bytes, std::string* error) {
    std::string why;
    std::optional<plist::Value> value;
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        why = "no archive of " + std::to_string(bytes.size()) + " bytes";
    } else if (!plist::binaryListIsSound(bytes, plist::Uids::Admitted)) {
        why = "not a sound binary property list: an object is out of place or of no archived kind";
    } else {
        plist_t raw = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()), &raw);
        plist::Node top(raw);
        if (!top)
            why = "the property list could not be read";
        else
            value = fromTop(raw, why);
    }
    if (error) *error = value ? std::string() : "keyed archive: " + why;
    return value;
}

} // namespace q7n::keyed
