// Property lists: the value tree of settings files, read and written through libplist.
//
// A Value is one node: Boolean, integer, real, string (UTF-8), data, date, array or dictionary,
// or a geometry value (point, size or rectangle), an image or a colour that only object archives
// carry; a property-list file holds a geometry value as its text "{x, y}", "{w, h}" or
// "{{x, y}, {w, h}}", an image as its TIFF data and a colour as the text of its components
// "r g b" or "r g b a" (so each reads back as a string or data, not as what it was).
// Files are read in either form (XML or binary, recognised by their content) and written as XML
// unless binary is asked for. Bad files never crash the reader: they give no value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace q7n::plist {

struct Data {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Data&) const = default;
};

// A date as the property-list format keeps it: seconds since 1 January 2001, UTC.
struct Date {
    double secondsSince2001 = 0;
    bool operator==(const Date&) const = default;
};

// A point (x, y), a size (width, height) or a rectangle (origin x, y and size) in the units and
// orientation of whoever archived it.
struct Geometry {
    enum class Kind : std::uint8_t { Point, Size, Rect };
    Kind kind = Kind::Rect;
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

// A picture as object archives carry it (an image object): its bitmap as TIFF bytes. A property
// list has no such type and holds the bytes as data.
struct Image {
    std::vector<std::uint8_t> tiff;
    bool operator==(const Image&) const = default;
};

// A colour of calibrated RGB components with alpha, as object archives carry it (a colour object).
// The components are single-precision, as archives keep them, so a colour reads back equal.
struct Color {
    float red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// The components as the archives write them: the shortest texts that read back as the same floats,
// separated by one space, the alpha only when it is not 1 ("0.5 0.25 1" or "0.5 0.25 1 0.5").
std::string colorComponentsText(const Color& c);
// The colour of such a text (3 or 4 finite numbers separated by spaces, one closing NUL allowed);
// nothing for any other text.
std::optional<Color> colorFromComponentsText(std::string_view text);

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;

class Value {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dict, Geometry,
                                 Image, Color>;

    Value() : v_(Dict{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dict d) : v_(std::move(d)) {}
    Value(Geometry g) : v_(g) {}
    Value(Image i) : v_(std::move(i)) {}
    Value(Color c) : v_(c) {}

    const Storage& storage() const { return v_; }

    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isData() const { return std::holds_alternative<Data>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isDict() const { return std::holds_alternative<Dict>(v_); }
    bool isGeometry() const { return std::holds_alternative<Geometry>(v_); }
    bool isImage() const { return std::holds_alternative<Image>(v_); }
    bool isColor() const { return std::holds_alternative<Color>(v_); }

    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Date* date() const { return std::get_if<Date>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    const Dict* dict() const { return std::get_if<Dict>(&v_); }
    const Geometry* geometry() const { return std::get_if<Geometry>(&v_); }
    const Image* image() const { return std::get_if<Image>(&v_); }
    const Color* color() const { return std::get_if<Color>(&v_); }
    Dict* dict() { return std::get_if<Dict>(&v_); }

    // The value as a number, as the defaults system reads one: integers, reals and Booleans
    // directly, strings by their leading number; nothing for other kinds.
    std::optional<double> number() const;
    // The member of a dictionary, or null.
    const Value* find(std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

// The number under key, as Value::number reads it; 0 when the key or a number is missing (a
// panel's fields show 0 for a parameter not set yet).
double numberIn(const Dict& dict, std::string_view key);

enum class Format { XML, Binary };

// A tree from XML or binary bytes; nothing when the bytes are not a property list.
std::optional<Value> parse(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> serialize(const Value& v, Format f = Format::XML);

enum class ReadStatus { Ok, Missing, Unreadable };
// Reads a file; status tells a missing file from one that exists but is no property list.
std::optional<Value> readFile(const std::filesystem::path& path, ReadStatus* status = nullptr);
// Reads the settings file of a store that goes on without it. A file that exists but is no
// property list is damaged: it is reported (naming the owner), and its bytes are kept aside beside
// it as "<name>.damaged" (or "<name>.damaged-2" ... when an earlier copy of other bytes holds that
// name; a copy of the same bytes is not made twice). The file itself is left as it is; the store
// starts from its defaults, and its next write replaces the damaged file only after the copy
// exists.
std::optional<Value> readSettingsFile(const std::filesystem::path& path, std::string_view owner,
                                      ReadStatus* status = nullptr);
// Where readSettingsFile keeps the first copy of a damaged file.
std::filesystem::path damagedCopyPath(const std::filesystem::path& path);
// Writes a file atomically (temporary file in the same folder, forced to disk, renamed).
bool writeFile(const std::filesystem::path& path, const Value& v, Format f = Format::XML);

} // namespace q7n::plist
