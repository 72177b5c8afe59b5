// The chip record: what a chip object (a two-terminal component) has learned of its five regions
// along its length (left fillet, left electrode, body, right electrode, right fillet), their
// tolerances, further body colours, and the result of the last judgement of each region. The chip
// check measures and judges with it; the colour replacement of the matching checks paints over its
// further body colours.
//
// The record is the payload of the object's type-11 attachment. Its bytes are stored in program
// files exactly as they lie in memory (little-endian on this machine), so the layout below is
// fixed to the byte.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

#pragma pack(push, 2)
struct ChipPartResult {
    Rect rect;          // where the region was found
    SInt16 color_match; // colour distance x 1000, negated when it failed
    SInt16 size_match;  // size ratio x 1000, negated when it failed
};

struct ChipPart {
    Point gravity; // centre of the region
    Rect rect;
    UInt16 size; // pixels; modulo 65536
    UInt8 colorEnable;
    UInt8 sizeEnable;
    float colorLimit; // largest colour distance that passes
    float sizeLimit;  // smallest size ratio that passes
    UInt8 color[4];   // 0, red, green, blue
};

struct Chip {
    ChipPartResult result[5];
    ChipPart parts[5];
    SInt16 numOfBodyColor;
    UInt8 bodyColor[24][4]; // flag, red, green, blue; flag bit 0x10 or 0x40: an NG colour
    SInt16 numOfTrap;
};
#pragma pack(pop)

static_assert(sizeof(ChipPartResult) == 12);
static_assert(sizeof(ChipPart) == 28);
static_assert(offsetof(ChipPart, colorLimit) == 16);
static_assert(offsetof(ChipPart, color) == 24);
static_assert(sizeof(Chip) == 300);
static_assert(offsetof(Chip, parts) == 60);
static_assert(offsetof(Chip, numOfBodyColor) == 200);
static_assert(offsetof(Chip, bodyColor) == 202);
static_assert(offsetof(Chip, numOfTrap) == 298);

// Regions of the record, in their order along the chip.
enum ChipRegion : int {
    kChipLeftFillet = 0,
    kChipLeftElectrode = 1,
    kChipBody = 2,
    kChipRightElectrode = 3,
    kChipRightFillet = 4,
};

// The stored form: a 32-byte attachment header, then the record.
constexpr long kChipPayloadSize = long(sizeof(Chip));
constexpr long kChipHandleSize = 32 + kChipPayloadSize;
// Records made before the body-colour list existed end after `parts`.
constexpr long kChipEarlyPayloadSize = long(offsetof(Chip, numOfBodyColor));
constexpr int kMaxBodyColors = 24;
// Flag bits of a body-colour entry that make it an NG colour.
constexpr UInt8 kBodyColorNGBits = 0x10 | 0x40;

// The object's record inside its attachment (valid until the attachment is resized or freed), or
// null: no object, no attachment, or a version that is not readable (alerted). A shorter stored
// record is grown in place to the full size; the bytes it held stay and only the new ones are zero.
Chip* getChipPartsPtr(OBJ** obj);
// The defaults of a new record.
void initChipParam(Chip* chip);
// Gives the object a new stored record (a 32-byte header of type 11, then a copy of chip), replacing
// the one it had; false, the object unchanged, when memory is refused.
Boolean addChipParamUniversal(OBJ** obj, const Chip& chip);
// Zeroes the whole stored record; false when the object has none.
Boolean clearChipChecksUniversal(OBJ** obj);
// The body colour at index of the further-colour list; false (outputs 0) when there is none.
Boolean getBody_Color(OBJ** obj, UInt8* red, UInt8* green, UInt8* blue, short index);
// Appends a further body colour (flag 0); false, changing nothing, when there is no record or the
// list is full.
Boolean addBody_Color(OBJ** obj, UInt8 red, UInt8 green, UInt8 blue);
// Removes the entry at index; the later ones move down and the freed last slot is zero. False,
// changing nothing, when there is no record or no such entry.
Boolean removeBody_Color(OBJ** obj, short index);
// The body region's rectangle; all zero without a record.
Rect getChipBody_Rect(OBJ** obj);
