// The OCR parameter dictionary of an OCR object: its attachment (type 16, the 32-byte header, then
// the dictionary in the non-keyed archive), the values of a new dictionary and those added to an
// older one, the remembered process and directions, and the lighting a dictionary names.
//
// The archived bytes are stored as they are; only the attachment header is converted with the
// program file. The version word is written 0 and read only by the editor.
#include "checks/matching/ocr_param.h"

#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "checks/matching/ocr_check.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/main_mode.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"

// Keeps the settings of an OCR object as a dictionary archived behind a cleared header in a handle
// attached to the object, and supplies the default values and typed reads that go with it. A write
// runs from dictionary to archive to handle to attachment; a read takes the same path back and
// yields nothing when a step fails. The header can be checked on its own, so a caller can turn a
// dictionary down before unarchiving it. New dictionaries take part of their values from one
// process-wide record of the last choices. The lighting helpers fold two object fields into one
// number and unfold it again.
void setParamToObj(OBJ** obj, const q7n::plist::Dict* param) {
    if (!obj || !*obj) return;
    if (!param) {
        disposeUniversalType(obj, kOCRSettingTypeUniversal);
        return;
    }
    const std::vector<std::uint8_t> bytes = q7n::typedstream::archive(q7n::plist::Value(*param));
    // An empty archive returns before the object is touched, so a failed save leaves the
    // attachment it already had.
    if (bytes.empty()) return;
    // The block comes zeroed and only the type is filled in below, so the version word stays 0,
    // the one value objectToOCRParam accepts.
    Handle h = NewHandleClear(Size(kUniHeaderSize + bytes.size()));
    if (!h) return;
    reinterpret_cast<UniObj*>(*h)->type = kOCRSettingTypeUniversal;
    std::memcpy(*h + kUniHeaderSize, bytes.data(), bytes.size());
    // Adding replaces the attachment of the same type the object had.
    addUniversalHandleTypes(obj, reinterpret_cast<UniObj**>(h));
}

std::optional<q7n::plist::Dict> paramFromObj(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    UniObj** u = getUniversalHandle(obj, kOCRSettingTypeUniversal);
    if (!u || !*u) return std::nullopt;
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    // A handle no longer than the header holds no archive. The test also keeps the unsigned
    // subtraction below from wrapping to a huge span length.
    if (size <= long(kUniHeaderSize)) return std::nullopt;
    const auto* payload = reinterpret_cast<const std::uint8_t*>(*u) + kUniHeaderSize;
    std::optional<q7n::plist::Value> root =
        q7n::typedstream::unarchive(std::span(payload, std::size_t(size) - kUniHeaderSize));
    if (!root || !root->isDict()) return std::nullopt;
    return std::move(*root->dict());
}

void initOCRObj(OBJ** obj) {
    if (!obj || !*obj) return;
    (**obj).kind = kKindOCR;
    // Low byte horizontal, high byte vertical: 8 pixels each way.
    (**obj).searchMargins = UInt16(0x0808);
}

int OCR_kindOfFormat(unsigned char c) {
    if (c >= '0' && c <= '9') return 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
    // Without this test "_" (95) and codes such as 10 or 200 would fall through to class 3.
    if (c == '_' || c < 32 || c > 126) return 0;
    return 3;
}

namespace q7n::matching {

// objectToOCRParam erases these from the copy only; the outer dictionary keeps them. Filter keys
// such as binary_level must stay off this list, because storing copies them from the first set
// back to the top level.
const std::array<const char*, 17> kOCRNonFilterKeys{"fontName",
                                                    "format_string",
                                                    "match_string",
                                                    "ocr_direction",
                                                    "ocr_proc",
                                                    "recognize_by_number",
                                                    "stretch_width_level",
                                                    "stretch_width_level_max",
                                                    "recognize_by_number_of_letter",
                                                    "number_of_letters",
                                                    "recognize_by_format",
                                                    "is_advanced_settings",
                                                    "isNewObj",
                                                    "black_level",
                                                    "recognition_rate",
                                                    "check_by_recognition_rate",
                                                    "sendToLAN"};

// Looks at the header alone, so a number comes back even when the dictionary bytes behind it are
// damaged. objectToOCRParam uses that to tell a refused version from unreadable bytes.
std::optional<UInt32> ocrParamVersion(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    UniObj** u = getUniversalHandle(obj, kOCRSettingTypeUniversal);
    if (!u || !*u) return std::nullopt;
    return UInt32((**u).version);
}

namespace {

// A number or Boolean member of the dictionary; none for a missing key or another kind.
std::optional<double> op_number(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    const auto& s = it->second.storage();
    if (const bool* b = std::get_if<bool>(&s)) return *b ? 1.0 : 0.0;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&s)) return double(*i);
    if (const double* r = std::get_if<double>(&s)) return *r;
    return std::nullopt;
}

} // namespace

std::int64_t ocrInt(const plist::Dict& d, std::string_view key, std::int64_t fallback) {
    const auto it = d.find(key);
    // An integer is returned as stored, because op_number goes through double, which is not exact
    // above 2^53: 9007199254740993 would come back as 9007199254740992.
    if (it != d.end())
        if (const std::int64_t* i = std::get_if<std::int64_t>(&it->second.storage())) return *i;
    const std::optional<double> n = op_number(d, key);
    // The range test guards the cast, which is undefined for a double outside the 64-bit range;
    // NaN fails the comparison and takes the fallback too. A real inside the range is cut toward
    // zero, so 2.9 reads as 2.
    if (!n || !(*n > -9.2e18 && *n < 9.2e18)) return fallback;
    return std::int64_t(*n);
}

double ocrReal(const plist::Dict& d, std::string_view key, double fallback) {
    return op_number(d, key).value_or(fallback);
}

bool ocrBool(const plist::Dict& d, std::string_view key, bool fallback) {
    const std::optional<double> n = op_number(d, key);
    // A nonzero number counts as true, so 0.5 is true here although ocrInt reads it as 0.
    return n ? *n != 0 : fallback;
}

std::string ocrString(const plist::Dict& d, std::string_view key, std::string_view fallback) {
    const auto it = d.find(key);
    if (it != d.end())
        if (const std::string* s = it->second.string()) return *s;
    return std::string(fallback);
}

OCRRemembered& ocrRemembered() {
    // Built on the first call and handed out by reference, so what storeEditedParam writes here is
    // what the next newOCRParam starts from.
    static OCRRemembered r;
    return r;
}

bool ocrIsVerticalShape(OBJ** obj) {
    if (!obj || !*obj) return false;
    const Rect& r = (**obj).rect;
    const float width = float(r.right - r.left), height = float(r.bottom - r.top);
    // The comparison is strict: 100 wide by 140 high is not vertical, 141 high is. Zero width with
    // a positive height divides to infinity and counts as vertical, while a 0 by 0 rectangle gives
    // NaN and does not.
    return height / width > 1.4f;
}

// A null object still gets a full dictionary, with the remembered horizontal direction, since
// ocrIsVerticalShape answers false for it.
plist::Dict newOCRParam(OBJ** obj) {
    const OCRRemembered& last = ocrRemembered();
    plist::Dict d;
    d["fontName"] = plist::Value("Industrial");
    d["sendToLAN"] = plist::Value(true);
    d["ocr_proc"] = plist::Value(last.process);
    d["binary_level"] = plist::Value(0);
    d["ocr_direction"] =
        plist::Value(ocrIsVerticalShape(obj) ? last.verticalDirection : last.horizontalDirection);
    if (GetMainMode() != 1) d["isNewObj"] = plist::Value(true);
    d["stretch_width_level"] = plist::Value(1.0);
    d["stretch_width_level_max"] = plist::Value(5.0);
    d["black_level"] = plist::Value(0.0);
    d["number_of_letters"] = plist::Value(1);
    d["recognize_by_format"] = plist::Value(false);
    d["check_by_recognition_rate"] = plist::Value(false);
    d["recognition_rate"] = plist::Value(80);
    d["is_advanced_settings"] = plist::Value(false);
    return d;
}

void fillOCRParam(plist::Dict& param) {
    const auto fill = [&param](const char* key, plist::Value v) {
        // A key already present is left alone whatever its value or type, so running this at each
        // opening resets nothing.
        if (param.find(key) == param.end()) param.emplace(key, std::move(v));
    };
    fill("binary_level", plist::Value(0));
    fill("stretch_width_level", plist::Value(1.0));
    fill("stretch_width_level_max", plist::Value(5.0));
    fill("black_level", plist::Value(0.0));
    fill("number_of_letters", plist::Value(1));
    fill("recognize_by_number", plist::Value(false));
    fill("recognize_by_number_of_letter", plist::Value(false));
    fill("recognize_by_format", plist::Value(false));
    fill("check_by_recognition_rate", plist::Value(false));
    fill("recognition_rate", plist::Value(80));
    fill("is_advanced_settings", plist::Value(false));
    for (const char* key : {"reduction_blue", "reduction_green", "reduction_red", "color_negative",
                            "image_erode", "image_dilate"})
        fill(key, plist::Value(false));
}

std::int64_t ocrKindOfWorldOf(OBJ** obj) {
    if (!obj || !*obj) return 0;
    // A gain set hides the lighting number: gain set 3 with worldNo 2 gives 103, and the 2 cannot
    // be recovered from it.
    if ((**obj).gainSet != 0) return std::int64_t((**obj).gainSet) + 100;
    return std::int64_t((**obj).worldNo);
}

OCRWorldKind decodeKindOfWorld(std::int64_t value) {
    // 100 is what the editor stores for the standard set 0: no gain set, lighting kind 0, never a
    // lighting kind of its own (there are six).
    if (value < 0) return {};
    if (value < 100) return {UInt8(value), 0};
    // 103 gives gain set 3. The clamp keeps values above 32867 from wrapping in the 16-bit field.
    return {0, SInt16(value - 100 > 0x7FFF ? 0x7FFF : value - 100)};
}

} // namespace q7n::matching
