#include "platform/system/property_list.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

#include "platform/system/atomic_file.h"

namespace q7n::plist {
namespace {

// Owns a libplist node tree.
struct NodeDeleter {
    void operator()(void* n) const {
        if (n) plist_free(static_cast<plist_t>(n));
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Trees deeper than this are refused on reading, so that a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

std::optional<Value> fromNode(plist_t n, int depth) {
    if (!n || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(n, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(n, &u);
        // Integers are signed 64-bit in the file format; negative values arrive as their
        // two's complement.
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(n, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        std::uint64_t len = 0;
        const char* p = plist_get_string_ptr(n, &len);
        return Value(std::string(p ? p : "", p ? std::size_t(len) : 0));
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(n, &len);
        Data d;
        if (p)
            d.bytes.assign(reinterpret_cast<const std::uint8_t*>(p),
                           reinterpret_cast<const std::uint8_t*>(p) + len);
        return Value(std::move(d));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(n, &sec, &usec);
        return Value(Date{double(sec) + double(usec) / 1e6});
    }
    case PLIST_ARRAY: {
        Array a;
        const std::uint32_t count = plist_array_get_size(n);
        a.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(n, i), depth + 1);
            if (!item) return std::nullopt;
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dict d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(n, &it);
        if (!it) return Value(std::move(d));
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(n, it, &key, &item);
            if (!key) break;
            std::string k(key);
            std::free(key);
            auto v = fromNode(item, depth + 1);
            if (!v) {
                std::free(it);
                return std::nullopt;
            }
            d.insert_or_assign(std::move(k), std::move(*v));
        }
        std::free(it);
        return Value(std::move(d));
    }
    default:
        // Keys, UIDs and nodes of no type have no place in a settings tree.
        return std::nullopt;
    }
}

plist_t toNode(const Value& v) {
    struct Visitor {
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<std::uint64_t>(i)); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const {
            // libplist takes a C string: a text with an embedded zero ends there.
            return plist_new_string(s.c_str());
        }
        plist_t operator()(const Data& d) const {
            return plist_new_data(reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
        }
        plist_t operator()(const Date& d) const {
            double whole = d.secondsSince2001;
            if (!(whole >= double(std::numeric_limits<std::int32_t>::min()) &&
                  whole <= double(std::numeric_limits<std::int32_t>::max())))
                whole = 0;
            auto sec = std::int32_t(whole);
            auto usec = std::int32_t((whole - sec) * 1e6);
            return plist_new_date(sec, usec);
        }
        plist_t operator()(const Array& a) const {
            plist_t n = plist_new_array();
            for (const auto& item : a) plist_array_append_item(n, toNode(item));
            return n;
        }
        plist_t operator()(const Dict& d) const {
            plist_t n = plist_new_dict();
            for (const auto& [k, item] : d) plist_dict_set_item(n, k.c_str(), toNode(item));
            return n;
        }
    };
    return std::visit(Visitor{}, v.storage());
}

} // namespace

std::optional<double> Value::number() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) {
        const char* begin = s->c_str();
        char* end = nullptr;
        double d = std::strtod(begin, &end);
        return end == begin ? 0.0 : d;
    }
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const Dict* d = dict();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::optional<Value> parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()), &raw);
    Node root(raw);
    if (!root) return std::nullopt;
    return fromNode(static_cast<plist_t>(root.get()), 0);
}

std::vector<std::uint8_t> serialize(const Value& v, Format f) {
    Node root(toNode(v));
    char* out = nullptr;
    std::uint32_t len = 0;
    if (f == Format::Binary) {
        plist_to_bin(static_cast<plist_t>(root.get()), &out, &len);
    } else {
        plist_to_xml(static_cast<plist_t>(root.get()), &out, &len);
    }
    std::vector<std::uint8_t> bytes;
    if (out) {
        bytes.assign(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + len);
        if (f == Format::Binary) {
            plist_to_bin_free(out);
        } else {
            plist_to_xml_free(out);
        }
    }
    return bytes;
}

std::optional<Value> readFile(const std::filesystem::path& path, ReadStatus* status) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (status) *status = ReadStatus::Missing;
        return std::nullopt;
    }
    auto bytes = readWholeFile(path);
    std::optional<Value> v;
    if (bytes) v = parse(*bytes);
    if (status) *status = v ? ReadStatus::Ok : ReadStatus::Unreadable;
    return v;
}

bool writeFile(const std::filesystem::path& path, const Value& v, Format f) {
    auto bytes = serialize(v, f);
    if (bytes.empty()) return false;
    return writeFileAtomically(path, bytes);
}

} // namespace q7n::plist
