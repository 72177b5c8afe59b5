// Dust by averaging: one stored LED picture compared with the reference built from every picture
// of the board (average, edge mask, LED area, LED base). Brighter and darker spots are found,
// labelled and sorted into tolerated small ones and counted ones; with the package check with
// terminals, resin spread over the LED area is measured as liquid on both sides of the split
// column. Findings are painted into the picture and the number of NG pixels is answered.
//
// Every buffer is 32-bit ARGB (bytes alpha, red, green, blue in memory) and all have the
// picture's size; the references are read only, the picture is changed in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The dust settings of an LED package object, kept at kObjLedDustParam (20 bytes, in the byte
// order of the rest of the object). The LED check window edits them.
#pragma pack(push, 2)
struct DustFindParam {
    int16_t BL_enable;       // kept at 0
    int16_t version;         // 0: never set up, the earlier thresholds apply
    int16_t black_In;        // black level: lowers the threshold of dark pixels by twice this
    int16_t white_In;        // white level: lowers the threshold of other pixels by twice this
    int16_t res1;            // reserved, 0
    uint8_t exDotsMinCountW; // white spots tolerated, 0..100
    uint8_t exDotsMinW;      // largest tolerated white spot, stage units, 0..100
    uint8_t exDotsMinCountB; // black spots tolerated, 0..100
    uint8_t exDotsMinB;      // largest tolerated black spot, stage units, 0..100
    int16_t findX;           // found offset of the LED, written by the package check
    int16_t findY;
    int16_t NG_Bits; // the LED result bits of the last check
};
#pragma pack(pop)
static_assert(sizeof(DustFindParam) == 20);
static_assert(offsetof(DustFindParam, exDotsMinCountW) == 10);
static_assert(offsetof(DustFindParam, findX) == 14);
static_assert(kObjLedDustParam + offsetof(DustFindParam, findX) == kObjLedFoundX);
static_assert(kObjLedDustParam + offsetof(DustFindParam, findY) == kObjLedFoundY);
static_assert(kObjLedDustParam + offsetof(DustFindParam, NG_Bits) == kObjLedResults);

// The number of white and of black spots that the last evaluation labelled.
extern int32_t _exDotsMinRejectCountW;
extern int32_t _exDotsMinRejectCountB;

// Compares picture with the reference (average, edges, ledArea marked pure red, ledBase marked
// pure green), paints what differs and answers the number of NG pixels; 0 at once, the picture
// untouched, when a reference has no pixels or another size than the picture.
// view: 0 for the batch, 1 or 2 from the review window (2 shows the edge mask where the package
// is normal). flags is read and written: 0x08 crack, 0x10 liquid, 0x20 and 0x40 lack in corner
// square 7 or 8, 0x200 paint marked special pixels green. parts are the nine part rectangles of
// the package; object may be null. colorFlag 0 paints every spot red.
// Writes _exDotsMinRejectCountW/B and, with the package check with terminals, the liquid entries
// 7 and 9 of checkTerminal_valueCopy and checkTerminal_NGCopy.
int32_t dustDetectByAverage(vImage_Buffer average, vImage_Buffer edges, vImage_Buffer ledArea,
                            vImage_Buffer ledBase, vImage_Buffer* picture, int32_t view, int32_t detectLevel,
                            DustFindParam* param, uint16_t* flags, const Rect* parts, OBJ** object,
                            Rect ledRect, uint8_t colorFlag);

// Labels the white regions of a spot mask (8-connected): each region adds one to count; a region
// no larger than minWidth x minHeight and not protected near the terminal end is small and
// becomes blue in the mask. With the package check with terminals, lack found beside corner
// squares 7 and 8 sets 0x20 or 0x40 in flags.
void labeling_for_dustArrange(const Rect* parts, vImage_Buffer* mask, Rect ledRect, float minWidth,
                              float minHeight, uint16_t* flags, int32_t* count);

namespace q7n::led {

// Flag word bit of the dust evaluation: marked special (almost black) pixels are painted green
// instead of red. The other bits of the word are the LED result bits (led_terminal.h).
inline constexpr UInt16 kLedPaintSpecialGreen = 0x200;

// The object's dust settings, read from and written into its bytes kObjLedDustParam..+19.
DustFindParam dustFindParamOf(OBJ** object);
void setDustFindParam(OBJ** object, const DustFindParam& param);

} // namespace q7n::led
