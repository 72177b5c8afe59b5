#include "platform/system/property_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <string_view>

#include "platform/base/not_yet.h"
#include "platform/system/atomic_file.h"
#include "platform/system/property_list_impl.h"

namespace q7n::plist {
namespace {

// Trees deeper than this are refused on reading, so that a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// ---- The binary form, checked before libplist sees it -------------------------------------------
//
// libplist 2.2 trusts parts of the binary form: a dictionary key with a zero inside (ASCII, or
// UTF-16 that converts to one) fails an assertion that ends the process when the key is read. So
// a binary list is walked here first, object by object from the top, and handed over only when
// every object it reaches is one a settings tree can hold and lies wholly inside the data:
//   trailer (last 32 bytes): 6 unused, offset size, reference size (1 … 8), object count, top
//   object, offset table offset (8 bytes each, big-endian); every offset points inside the
//   object area (after the 8-byte header, before the offset table);
//   objects: false, true, integers of 1, 2, 4 or 8 bytes, reals of 4 or 8, dates, data, ASCII and
//   UTF-16 strings (UTF-16 with its surrogates paired), arrays and dictionaries whose references
//   name objects of the table; keys are strings without a zero. No object contains itself.
//   UIDs (references between the objects of a keyed archive) pass only where a keyed archive is
//   read, whose reader checks every one; a settings tree refuses them, so that a hostile list
//   cannot smuggle a node into it that none of its readers expects.
// An object that several containers name is copied for each of them, so the tree the list spells
// out (not only its table) is bounded too.

constexpr std::size_t kBinaryHeader = 8;
constexpr std::size_t kTrailer = 32;
constexpr std::uint64_t kMaxTreeNodes = 1'000'000;

class BinaryCheck {
public:
    BinaryCheck(std::span<const std::uint8_t> d, Uids uids) : d_(d), uids_(uids) {}

    bool run() {
        if (d_.size() < kBinaryHeader + kTrailer + 1) return false;
        const std::uint8_t* t = d_.data() + d_.size() - kTrailer;
        offsetSize_ = t[6];
        refSize_ = t[7];
        const std::uint64_t count = be(t + 8, 8), top = be(t + 16, 8), table = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        end_ = d_.size() - kTrailer;
        if (count == 0 || top >= count || table < kBinaryHeader || table > end_) return false;
        if (count > (end_ - table) / offsetSize_) return false;
        table_ = std::size_t(table);
        count_ = std::size_t(count);
        state_.assign(count_, State::Unseen);
        nodes_.assign(count_, 0);
        return object(std::size_t(top), 0, false).has_value();
    }

private:
    enum class State : std::uint8_t { Unseen, Open, Good };

    static std::uint64_t be(const std::uint8_t* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
        return v;
    }

    // Whether n bytes from at lie inside the object area.
    bool inside(std::size_t at, std::uint64_t n) const { return at <= table_ && n <= table_ - at; }

    std::optional<std::size_t> offsetOf(std::size_t index) const {
        const std::uint64_t at = be(d_.data() + table_ + index * offsetSize_, offsetSize_);
        if (at < kBinaryHeader || at >= table_) return std::nullopt;
        return std::size_t(at);
    }

    std::optional<std::size_t> refAt(std::size_t at) const {
        const std::uint64_t r = be(d_.data() + at, refSize_);
        if (r >= count_) return std::nullopt;
        return std::size_t(r);
    }

    // The element count of a sized object at `at` (its marker's low nibble, or an integer after it
    // when that is 15) and where its contents begin.
    bool countOf(std::size_t at, std::uint64_t* n, std::size_t* contents) const {
        *n = d_[at] & 0x0F;
        *contents = at + 1;
        if (*n != 0x0F) return true;
        if (!inside(at + 1, 1)) return false;
        const std::uint8_t marker = d_[at + 1];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
        const std::size_t bytes = std::size_t(1) << (marker & 0x0F);
        if (!inside(at + 2, bytes)) return false;
        *n = be(d_.data() + at + 2, bytes);
        *contents = at + 2 + bytes;
        return true;
    }

    bool key(std::size_t index) const {
        auto at = offsetOf(index);
        if (!at) return false;
        std::uint64_t n = 0;
        std::size_t c = 0;
        const unsigned type = d_[*at] >> 4;
        if ((type != 0x5 && type != 0x6) || !countOf(*at, &n, &c)) return false;
        if (type == 0x5) {
            if (!inside(c, n)) return false;
            for (std::uint64_t i = 0; i < n; ++i)
                if (d_[c + i] == 0) return false;
            return true;
        }
        if (n > table_ / 2 || !inside(c, n * 2)) return false;
        for (std::uint64_t i = 0; i < n; ++i)
            if (d_[c + 2 * i] == 0 && d_[c + 2 * i + 1] == 0) return false;
        return utf16Paired(c, n);
    }

    bool utf16Paired(std::size_t at, std::uint64_t n) const {
        for (std::uint64_t i = 0; i < n; ++i) {
            const unsigned u = unsigned(d_[at + 2 * i]) << 8 | d_[at + 2 * i + 1];
            if (u >= 0xDC00 && u <= 0xDFFF) return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= n) return false;
                const unsigned low = unsigned(d_[at + 2 * i + 2]) << 8 | d_[at + 2 * i + 3];
                if (low < 0xDC00 || low > 0xDFFF) return false;
                ++i;
            }
        }
        return true;
    }

    // The number of nodes the object spells out, itself included; nothing when it is refused.
    std::optional<std::uint64_t> object(std::size_t index, int depth, bool asKey) {
        if (depth > kMaxDepth) return std::nullopt;
        if (asKey) return key(index) ? std::optional<std::uint64_t>(1) : std::nullopt;
        if (state_[index] == State::Good) return nodes_[index];
        if (state_[index] == State::Open) return std::nullopt; // an object inside itself
        auto at = offsetOf(index);
        if (!at) return std::nullopt;
        const std::uint8_t marker = d_[*at];
        const unsigned low = marker & 0x0F;
        std::uint64_t n = 0;
        std::size_t c = 0;
        bool good = false;
        std::uint64_t nodes = 1;
        switch (marker >> 4) {
        case 0x0:
            good = marker == 0x08 || marker == 0x09;
            break;
        case 0x1:
            good = low <= 3 && inside(*at + 1, std::size_t(1) << low);
            break;
        case 0x2:
            good = (low == 2 || low == 3) && inside(*at + 1, std::size_t(1) << low);
            break;
        case 0x3:
            good = marker == 0x33 && inside(*at + 1, 8);
            break;
        case 0x4:
        case 0x5:
            good = countOf(*at, &n, &c) && inside(c, n);
            break;
        case 0x6:
            good = countOf(*at, &n, &c) && n <= table_ / 2 && inside(c, n * 2) && utf16Paired(c, n);
            break;
        case 0xA:
        case 0xD: {
            const bool dict = (marker >> 4) == 0xD;
            if (!countOf(*at, &n, &c)) return std::nullopt;
            const std::uint64_t refs = dict ? n * 2 : n;
            if (n > table_ || !inside(c, refs * refSize_)) return std::nullopt;
            state_[index] = State::Open;
            for (std::uint64_t i = 0; i < refs; ++i) {
                auto r = refAt(c + std::size_t(i) * refSize_);
                if (!r) return std::nullopt;
                auto below = object(*r, depth + 1, dict && i < n);
                if (!below) return std::nullopt;
                nodes += *below;
                if (nodes > kMaxTreeNodes) return std::nullopt;
            }
            good = true;
            break;
        }
        case 0x8:
            // libplist reads UIDs of 1, 2, 4 or 8 bytes only.
            good = uids_ == Uids::Admitted && (low == 0 || low == 1 || low == 3 || low == 7) &&
                   inside(*at + 1, low + 1);
            break;
        default:
            good = false; // sets and the rest have no place in a value tree
        }
        if (!good) return std::nullopt;
        state_[index] = State::Good;
        nodes_[index] = nodes;
        return nodes;
    }

    std::span<const std::uint8_t> d_;
    Uids uids_;
    std::size_t offsetSize_ = 0, refSize_ = 0, end_ = 0, table_ = 0, count_ = 0;
    std::vector<State> state_;
    std::vector<std::uint64_t> nodes_;
};

bool isBinary(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
}

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
// Text inside the program is UTF-8; a list whose strings or keys are not is damaged, and would not
// survive being written in the binary form, which stores such text as UTF-16.
bool isUtf8(std::string_view t) {
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        std::size_t n = 0;
        char32_t c = 0, least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (t.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto f = static_cast<unsigned char>(t[i + k]);
            if ((f & 0xC0) != 0x80) return false;
            c = c << 6 | (f & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

bool binaryListIsSound(std::span<const std::uint8_t> bytes, Uids uids) {
    return isBinary(bytes) && BinaryCheck(bytes, uids).run();
}

std::optional<Value> leafFromNode(plist_t n) {
    if (!n) return std::nullopt;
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
        std::string text(p ? p : "", p ? std::size_t(len) : 0);
        if (!isUtf8(text)) return std::nullopt;
        return Value(std::move(text));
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
    default:
        return std::nullopt;
    }
}

namespace {

std::optional<Value> fromNode(plist_t n, int depth) {
    if (!n || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_STRING:
    case PLIST_DATA:
        return leafFromNode(n);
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
            auto v = isUtf8(k) ? fromNode(item, depth + 1) : std::nullopt;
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
        // Keys, UIDs and nodes of no type have no place in a settings tree: a UID is refused here
        // too, whatever let it through.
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
        plist_t operator()(const Image& i) const {
            return plist_new_data(reinterpret_cast<const char*>(i.tiff.data()), i.tiff.size());
        }
        plist_t operator()(const Color& c) const { return plist_new_string(colorComponentsText(c).c_str()); }
        plist_t operator()(const Geometry& g) const {
            // Property lists have no geometry type: the value goes as the text Cocoa gives it.
            auto num = [](double d) {
                std::string t = std::to_string(d);
                t.erase(t.find_last_not_of('0') + 1);
                if (!t.empty() && t.back() == '.') t.pop_back();
                return t;
            };
            std::string text;
            if (g.kind == Geometry::Kind::Point)
                text = "{" + num(g.x) + ", " + num(g.y) + "}";
            else if (g.kind == Geometry::Kind::Size)
                text = "{" + num(g.width) + ", " + num(g.height) + "}";
            else
                text =
                    "{{" + num(g.x) + ", " + num(g.y) + "}, {" + num(g.width) + ", " + num(g.height) + "}}";
            return plist_new_string(text.c_str());
        }
    };
    return std::visit(Visitor{}, v.storage());
}

} // namespace

std::string colorComponentsText(const Color& c) {
    std::string text;
    const auto put = [&text](float v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        if (!text.empty()) text += ' ';
        text.append(buf, r.ptr);
    };
    put(c.red);
    put(c.green);
    put(c.blue);
    if (c.alpha != 1.0f) put(c.alpha);
    return text;
}

std::optional<Color> colorFromComponentsText(std::string_view text) {
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    float v[4] = {0, 0, 0, 1};
    int n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (n == 4 || (n > 0 && *p++ != ' ') || p == end) return std::nullopt;
        const auto r = std::from_chars(p, end, v[n]);
        if (r.ec != std::errc() || !std::isfinite(v[n])) return std::nullopt;
        p = r.ptr;
        ++n;
    }
    if (n < 3) return std::nullopt;
    return Color{v[0], v[1], v[2], v[3]};
}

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

double numberIn(const Dict& dict, std::string_view key) {
    const auto it = dict.find(key);
    if (it == dict.end()) return 0;
    return it->second.number().value_or(0);
}

const Value* Value::find(std::string_view key) const {
    const Dict* d = dict();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::optional<Value> parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    if (isBinary(bytes) && !binaryListIsSound(bytes, Uids::Refused)) {
        reportFault("plist",
                    "damaged binary property list of " + std::to_string(bytes.size()) +
                        " bytes: an object is out of place, of no settings kind, or a key holds a zero");
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()), &raw);
    Node root(raw);
    if (!root) return std::nullopt;
    auto v = fromNode(static_cast<plist_t>(root.get()), 0);
    if (!v)
        reportFault("plist",
                    "property list of " + std::to_string(bytes.size()) +
                        " bytes refused: text that is not UTF-8, a node of no settings kind, or too deep");
    return v;
}

std::vector<std::uint8_t> nodeBytes(plist_t root, Format f) {
    char* out = nullptr;
    std::uint32_t len = 0;
    if (f == Format::Binary) {
        plist_to_bin(root, &out, &len);
    } else {
        plist_to_xml(root, &out, &len);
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

std::vector<std::uint8_t> serialize(const Value& v, Format f) {
    Node root(toNode(v));
    return nodeBytes(static_cast<plist_t>(root.get()), f);
}

namespace {

// The file parsed, with its bytes in `bytes` when it could be read at all.
std::optional<Value> readParsed(const std::filesystem::path& path, ReadStatus* status,
                                std::optional<std::vector<std::uint8_t>>& bytes) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (status) *status = ReadStatus::Missing;
        return std::nullopt;
    }
    bytes = readWholeFile(path);
    std::optional<Value> v;
    if (bytes) v = parse(*bytes);
    if (status) *status = v ? ReadStatus::Ok : ReadStatus::Unreadable;
    return v;
}

} // namespace

std::optional<Value> readFile(const std::filesystem::path& path, ReadStatus* status) {
    std::optional<std::vector<std::uint8_t>> bytes;
    return readParsed(path, status, bytes);
}

std::filesystem::path damagedCopyPath(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    p += ".damaged";
    return p;
}

namespace {

constexpr int kMaxDamagedCopies = 100;

// Keeps the damaged bytes beside the file, once; false when no copy could be made.
bool keepDamagedCopy(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        std::filesystem::path copy = damagedCopyPath(path);
        if (n > 1) copy += "-" + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(copy, ec)) {
            auto kept = readWholeFile(copy);
            if (kept && std::equal(kept->begin(), kept->end(), bytes.begin(), bytes.end())) return true;
            continue;
        }
        return writeFileAtomically(copy, bytes);
    }
    return false;
}

} // namespace

std::optional<Value> readSettingsFile(const std::filesystem::path& path, std::string_view owner,
                                      ReadStatus* status) {
    std::optional<std::vector<std::uint8_t>> bytes;
    ReadStatus read = ReadStatus::Ok;
    std::optional<Value> v = readParsed(path, &read, bytes);
    if (status) *status = read;
    if (v || read == ReadStatus::Missing) return v;
    std::string line = "damaged " + path.string() + ", going on with the defaults";
    if (bytes && keepDamagedCopy(path, *bytes))
        line += "; its bytes are kept in " + damagedCopyPath(path).filename().string();
    reportFault(owner, line);
    return std::nullopt;
}

bool writeFile(const std::filesystem::path& path, const Value& v, Format f) {
    auto bytes = serialize(v, f);
    if (bytes.empty()) return false;
    return writeFileAtomically(path, bytes);
}

} // namespace q7n::plist
