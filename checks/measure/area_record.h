// The solder-paste area record of an area object (kind 10): its attachment of type 5, the
// upgrade of older formats after a program is loaded, and the defaults that the preference
// record hands to new area objects.
//
// The record's layout is the model's (SolPasteParam in model/objects/universal_convert.h); this
// file owns what the record means: the format version in the low four bits of `version` (the
// colour-up nibbles above it belong to the editor and are never touched here), and which
// preference words hold the defaults.
#pragma once

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"

namespace q7n::measure {

// The format version in the record's version word and the newest one.
constexpr UInt16 kSolPasteFormatMask = 0x000F;
constexpr UInt16 kSolPasteFormatCurrent = 2;
// Format 1 made the X shift limit its own (format 0 kept one limit in the Y word); format 2 has
// the taught centre made from the mask.
constexpr UInt16 kSolPasteFormatSplitLimits = 1;

// Defaults of a new area record, as the preference record holds them after InitSolPasteParam.
constexpr SInt16 kDefaultBaseColor16 = 0x4210; // grey 16, 16, 16 in RGB555
constexpr SInt32 kDefaultBaseColor32 = 0x808080;
constexpr SInt32 kDefaultSense = 0;
constexpr SInt32 kDefaultLevelShift = 3;
constexpr SInt32 kDefaultOutside = 200;   // percent of the ring just outside the mask
constexpr SInt32 kDefaultInside = -200;   // percent of the ring just inside, negative
constexpr SInt16 kDefaultPosDiff = 20;    // board units, both axes
constexpr SInt16 kDefaultShapeDiff = 50;  // percent
constexpr SInt32 kDefaultRetryBase = 1;   // the check allows twice as many retries per phase
constexpr SInt32 kDefaultColorUp = 0x200; // red bits 16-23, green 8-15, blue 0-7: green 2
constexpr SInt32 kDefaultFitShape = 1;

// The area record of an object, in host order; null when the object has none (or is none), or
// when its attachment is too short to hold the record.
AreaTypeUni** areaRecordOf(OBJ** obj);
SolPasteParam* solPasteParam(OBJ** obj);

} // namespace q7n::measure

// Brings the area record of every kind-10 object of sides A, B and the stamps to the current
// format; the current side is the same afterwards.
void AreaTypeUniVersionUp();
// Writes the area defaults and the paint engine's defaults into the preference record and marks
// it changed; nothing without a record.
void InitSolPasteParam();
// Copies the parameters being edited in the open area editor into out; out is not written while
// no editor is open.
void GetTempSolderParm(SolPasteParam* out);
