// Byte order of universal-handle payloads in program files.
//
// Each converter reverses, in place, the bytes of the numeric fields of one payload type; the
// same call converts in both directions. Fields not listed for a type are stored as they are in
// memory. Every converter stays inside the bytes it is given: an entry or field that does not
// lie wholly inside the record is left alone, whatever the record's count says.
#pragma once

#include <cstddef>

#include "model/objects/universal_handle.h"

// Typed views of the attachments whose payloads the model converts (sizes as allocated by
// newUniversalHandleTypes; the owners' payload layouts live with the owners).
#pragma pack(push, 2)
struct ReplaceColor {
    UniObj head;
    UInt8 body[46];
};
struct GroupObj {
    UniObj head;
    UInt8 body[172];
};
// The solder-paste area record: rendering parameters, judgement limits, the values taught from the
// object's mask (set) and the last measurement (result).
struct SolPasteBlock {
    Rect rect;       // the object's rectangle when the block was made
    SInt32 dots;     // mask pixels (set) or area difference found - taught (result)
    SInt32 large;    // upper limit of the area difference (set) or the last excess (result)
    SInt32 small;    // lower limit, negative (set) or the last shortfall (result)
    SInt16 posDiffX; // allowed (set) or measured (result) centre shift, board units
    SInt16 posDiffY;
    SInt16 subDots;   // pixels cut by reject rectangles, modulo 65536 (set); 0 (result)
    SInt16 shapeDiff; // minimum (set) or measured (result) match rate, percent
    Point center;     // centre of gravity, image pixels
    SInt32 refCon;
};
struct SolPasteParam {
    SInt16 baseColor16; // paste colour, RGB555
    SInt32 baseColor32; // the same as 24-bit RGB, for the editor's colour well
    SInt32 sense;
    SInt32 levelShift;
    SInt32 flag;
    SInt32 outside; // allowed growth, percent of the ring just outside the mask
    SInt32 inside;  // allowed loss, percent of the ring just inside, negative
    UInt16 version; // bits 0-3 format; 4-7 blue, 8-11 green, 12-15 red colour-up amounts
    SInt16 reserve;
    SolPasteBlock set;
    SolPasteBlock result;
};
struct AreaTypeUni {
    UniObj head;
    SolPasteParam param;
};
struct EPTypeUni {
    UniObj head;
    UInt8 body[76];
};
struct SymbolObjUni {
    UniObj head;
    UInt8 body[46];
};
struct SymbolObjRefUni {
    UniObj head;
    UInt8 body[72];
};
struct CellAid2Uni {
    UniObj head;
    UInt8 body[52];
};
struct HistDeUni {
    UniObj head;
    UInt8 body[60];
};
struct AdjustPosList {
    UInt8 bytes[3298];
};
struct AdjustPosRec {
    UInt8 bytes[1120];
};
#pragma pack(pop)
static_assert(sizeof(SolPasteBlock) == 36 && sizeof(SolPasteParam) == 102);
static_assert(offsetof(AreaTypeUni, param) == 32 && offsetof(SolPasteParam, version) == 26 &&
              offsetof(SolPasteParam, set) == 30 && offsetof(SolPasteParam, result) == 66 &&
              offsetof(SolPasteBlock, posDiffX) == 20 && offsetof(SolPasteBlock, center) == 28);
static_assert(sizeof(ReplaceColor) == 78 && sizeof(GroupObj) == 204 && sizeof(AreaTypeUni) == 134);
static_assert(sizeof(EPTypeUni) == 108 && sizeof(SymbolObjUni) == 78 && sizeof(SymbolObjRefUni) == 104);
static_assert(sizeof(CellAid2Uni) == 84 && sizeof(HistDeUni) == 92);

// The seven header words +0 to +24 (the next link at +28 is stored as it is).
void UniHeaderConvert(UniObj* attachment);

// Type 4. count < 0: the member count is taken from +164 after its conversion.
void GroupObjConvertToHost(GroupObj** record, long count);
// Type 7. The child count is read in host order: before conversion when writing (fromFile
// false), after it when reading (fromFile true).
void SymbolObjConvertToHost(SymbolObjUni** record, Boolean fromFile);
// Type 1, `size` bytes from the record's start. count < 0: from +32 after its conversion.
void ReplaceColorConvertToHost(ReplaceColor* record, long count, std::size_t size = sizeof(ReplaceColor));
// Type 5.
void SolPasteColorConvertToHost(AreaTypeUni* record, std::size_t size = sizeof(AreaTypeUni));
// Type 8.
void SymbolEdiRefColorConvertToHost(SymbolObjRefUni* record, std::size_t size = sizeof(SymbolObjRefUni));
// Type 10 (and the same words of type 2 version 2).
void HistDeCheckConvertToHost(HistDeUni** record);
// Type 9: one position record and the position-adjustment list.
void AdjustPos_ConvertToHost(AdjustPosRec* record);
void CellAid2_ConvertToHost(AdjustPosList* list);
// Reverses the bytes of count 32-bit words.
void WaveData_ConvertToHost(SInt32* words, long count);

// The same conversions on a byte span of a given size (the file code converts copies).
namespace q7n::uni {
void convertHeader(UInt8* p, std::size_t size);
void convertReplaceColor(UInt8* p, std::size_t size, long count);
void convertGroup(UInt8* p, std::size_t size, long count);
void convertSolPaste(UInt8* p, std::size_t size);
void convertPack(UInt8* p, std::size_t size, bool fromFile);
void convertSymbolEdiRef(UInt8* p, std::size_t size);
void convertDataWords(UInt8* p, std::size_t size); // +32 .. +76 and +80
void convertAdjustList(UInt8* p, std::size_t size);
void convertAdjustRecord(UInt8* p, std::size_t size);
void convertWords32(UInt8* p, std::size_t size); // every whole 32-bit word
// The pack's float fields: truncated to an integer whose bytes are reversed, back as a float.
float packFloatConvert(float v);
} // namespace q7n::uni
