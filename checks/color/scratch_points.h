// The picked colour points of a scratch object (the attachment of type 13) and the colour
// paintings the multi-point scratch detectors are made of.
//
// Record (MultiSpuits), after the attachment's 32-byte header: a signed 16-bit count n at +32,
// then n points of 12 bytes from +34, so a whole record is 34 + 12 n bytes long. The 16-bit fields
// are in the host's (little-endian) order and the program file keeps the payload as it is.
// Invariants kept here:
//  - a count is never trusted beyond the handle: only the points that lie wholly inside it are
//    read, and a negative count reads as none;
//  - the old type-12 form of the record is renamed to type 13 only on a scratch object and only
//    when the handle's size is exactly that of its count, since type 12 is also a stamp's
//    colour-extraction statistics, which must stay as they are.
//
// Paint words are pixel words read as little-endian 32-bit words of the bytes alpha, red, green,
// blue: white 0xFFFFFFFF (still to be examined), blue 0xFF0000FF (a picked colour), green
// 0x00FF00FF (an NG colour, a scratch candidate), black 0x000000FF (an exclusion colour, outside
// the mask), red 0x0000FFFF (a filled region).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// Places of the record in the attachment.
inline constexpr std::size_t kSpuitCount = 32;       // SInt16 n
inline constexpr std::size_t kSpuitPoints = 34;      // point i at kSpuitPoints + kSpuitPointSize * i
inline constexpr std::size_t kSpuitPointSize = 12;   // one point
inline constexpr std::size_t kSpuitFirstRecord = 46; // a new record: room for its first point
// Within a point.
inline constexpr std::size_t kSpuitAlpha = 0;     // UInt8, always written 0
inline constexpr std::size_t kSpuitRed = 1;       // UInt8
inline constexpr std::size_t kSpuitGreen = 2;     // UInt8
inline constexpr std::size_t kSpuitBlue = 3;      // UInt8
inline constexpr std::size_t kSpuitGroup = 4;     // SInt16: tolerance, t = group / 200
inline constexpr std::size_t kSpuitExclusion = 6; // SInt16: 0 picked colour, 1 exclusion (NG) colour
inline constexpr std::size_t kSpuitX = 8;         // SInt16: where the colour was picked
inline constexpr std::size_t kSpuitY = 10;        // SInt16

// Paint words.
inline constexpr UInt32 kScratchWhite = 0xFFFFFFFFu;
inline constexpr UInt32 kScratchBlue = 0xFF0000FFu;
inline constexpr UInt32 kScratchGreen = 0x00FF00FFu;
inline constexpr UInt32 kScratchBlack = 0x000000FFu;
inline constexpr UInt32 kScratchRed = 0x0000FFFFu;

// Tolerance t of a group.
inline constexpr float kSpuitGroupScale = 200;

struct SpuitPoint {
    SInt16 x = 0, y = 0;
    UInt8 red = 0, green = 0, blue = 0;
    SInt16 group = 0;
    SInt16 exclusion = 0;
    bool operator==(const SpuitPoint&) const = default;
};
using SpuitPoints = std::vector<SpuitPoint>;

// Size of a record of n points.
constexpr std::size_t spuitRecordSize(long n) {
    return kSpuitPoints + kSpuitPointSize * std::size_t(n);
}

// Appends one point to the object's record, making a record of type 13 when it has none; false,
// nothing written, when memory cannot be had or there is no object.
bool appendSpuitPoint(OBJ** obj, const SpuitPoint& point);

} // namespace q7n::color

// The object's type-13 attachment; an old type-12 one of a scratch object whose size matches its
// count is renamed to type 13 first (a copy replaces it). Null when there is none.
UniObj** getScratchUniversalHandle(OBJ** obj);
// The points of the record (only those inside the handle); nothing when the object has none.
std::optional<q7n::color::SpuitPoints> getSpuitPoints(OBJ** obj);
// Whether the object has the record.
Boolean hasMultiSpuitPoints(OBJ** obj);

// The colour paintings over rect of dst (32-bit worlds; only white pixels are painted): every
// picked colour (exclusion 0) in blue; every exclusion colour (exclusion 1) in green (NG colours)
// or in black (exclusion colours), with tolerance group / 200, in record order: each pixel as
// PaintColor point by point would paint it (the first matching point wins), in bands on the worker
// task pool. All three return the number of points of the list.
long paintSpuitColors(const q7n::color::SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect);
long matchNGColorMasking(const q7n::color::SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect);
long exclusionColorMasking(const q7n::color::SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect);

// The image-debug switch of the scratch detectors: off at start. While on, image_debug hands a copy
// of a work image to the image debug list; while off it does nothing.
void setEnableImageDebug(Boolean flag);
Boolean enableImageDebug();
void image_debug(GWorldPtr world);
