// One NC placement record: a placed part of the board's CAD / NC data with its position, angle,
// stamp number, reference text, part name and optional package, block and pin. Records lie back to
// back in one Handle; their count is always the handle's size divided by kNCFormatSize, and every
// walker stops when less than one whole record remains. A record whose x and y are both 0 is empty:
// it is not drawn, moved or turned and makes no object.
//
// The record is declared here, at the lowest layer that reads it (the board view's NC placement mode
// and the Gerber part-image reader fill and read it); the NC teaching reads and writes the files.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

#pragma pack(push, 2)
struct NCFormat {
    UInt8 selState;    // +0 in the position view: 0 none, 1 selected, 2 origin, 3 centre correction
    SInt32 x;          // +2 board units of 10 um, stored negated
    SInt32 y;          // +6 board units of 10 um
    SInt32 angle;      // +10 degrees; a negative angle of the data is stored plus 360
    SInt32 z;          // +14 stamp number of the data
    char symbol[16];   // +18 reference text, NUL-terminated
    char name[32];     // +34 part name, NUL-terminated
    SInt16 viewBox[4]; // +66 the mark's box in the position view: y, x, height, width
    SInt32 sequence;   // +74 index of the record's data line (0 for the first kept line)
    SInt16 marker;     // +78 0 none, -1 main fiducial, -2 sub marker, -3 third mark
    SInt32 wCode;      // +80 the raw W value when it lies in 1 to 8, else 0
    char package[32];  // +84 package name, NUL-terminated
    SInt32 block;      // +116 block number
    SInt32 pin;        // +120 pin number
};
#pragma pack(pop)

constexpr std::size_t kNCFormatSize = 124;
static_assert(sizeof(NCFormat) == kNCFormatSize);
static_assert(offsetof(NCFormat, x) == 2 && offsetof(NCFormat, y) == 6);
static_assert(offsetof(NCFormat, viewBox) == 66 && offsetof(NCFormat, sequence) == 74);
static_assert(offsetof(NCFormat, package) == 84 && offsetof(NCFormat, pin) == 120);

// Index of each word of NCFormat::viewBox.
enum NCViewBoxWord { kNCBoxY = 0, kNCBoxX = 1, kNCBoxHeight = 2, kNCBoxWidth = 3 };
