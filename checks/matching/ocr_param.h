// The parameter dictionary of an OCR object (kind 27): every key the OCR check, its editor and its
// result texts read, kept as the object's type-16 attachment (the 32-byte attachment header, then
// the dictionary in the non-keyed archive). The same dictionary carries the last check's result
// (`result_string`). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

struct OBJ;

// Archives the dictionary into the object's type-16 attachment, replacing one already there;
// null removes the attachment. Nothing happens when the archive or the handle cannot be made.
void setParamToObj(OBJ** obj, const q7n::plist::Dict* param);
// The dictionary of the object's type-16 attachment; none without one (or unreadable bytes).
std::optional<q7n::plist::Dict> paramFromObj(OBJ** obj);
// A new OCR object: kind 27, find margins 8 and 8.
void initOCRObj(OBJ** obj);
// The class of a character in a reading pattern: 1 a digit, 2 a letter (A-Z, a-z), 0 "_" and
// every code outside 32..126, 3 any other printable character (the space included).
int OCR_kindOfFormat(unsigned char c);

namespace q7n::matching {

// The attachment's version word (bytes 4..7); none without an attachment. Only 0 is readable.
std::optional<UInt32> ocrParamVersion(OBJ** obj);

// Typed reads of a dictionary value, the fallback where the key is missing or of another type
// (numbers and Booleans read as each other).
std::int64_t ocrInt(const plist::Dict& d, std::string_view key, std::int64_t fallback = 0);
double ocrReal(const plist::Dict& d, std::string_view key, double fallback = 0);
bool ocrBool(const plist::Dict& d, std::string_view key, bool fallback = false);
std::string ocrString(const plist::Dict& d, std::string_view key, std::string_view fallback = {});

// The process chosen last and the directions by shape, remembered from start-up (0, 0, 1).
struct OCRRemembered {
    int process = 0;
    int horizontalDirection = 0;
    int verticalDirection = 1;
};
OCRRemembered& ocrRemembered();
// A height over width (as floats) above 1.4 is a vertical object.
bool ocrIsVerticalShape(OBJ** obj);

// The dictionary of an object that has none ("new" values, the remembered process and the
// direction by shape; `isNewObj` only outside main-window mode 1).
plist::Dict newOCRParam(OBJ** obj);
// Adds the "filled" values an older dictionary lacks.
void fillOCRParam(plist::Dict& param);

// The lighting the object reads from as the dictionary writes it: gain set + 100, or the lighting
// kind where the object has no gain set.
std::int64_t ocrKindOfWorldOf(OBJ** obj);
struct OCRWorldKind {
    UInt8 lighting = 0;
    SInt16 gainSet = 0;
};
// 0..99 a lighting kind without gain set, 101..255 gain set (value - 100) with lighting kind 0.
OCRWorldKind decodeKindOfWorld(std::int64_t value);

// The keys a filter set does not carry (removed from the copy that becomes the first set).
extern const std::array<const char*, 17> kOCRNonFilterKeys;

} // namespace q7n::matching
