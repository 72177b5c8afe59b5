// The histogram check: the share of an object's pixels whose brightness lies inside a window,
// against a required share. It takes the place of the basic difference check for an object whose
// byte +206 has bit 2 set; the histogram panel above reads the same 32-bin table.
//
// Guarantees:
//  - Only the pixels of the object's shape count: the oval of its rectangle (kind 1), its mask
//    region (kind 2), its polygon (kind 4), else the whole rectangle; pixels outside the world do
//    not count.
//  - A shape that covers no pixel has no share: it is NG 100 with score 0, never passed.
//  - A window whose lower end lies above its upper end takes no bin: the share is 0.
#pragma once

#include <array>
#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// The NG code of the histogram check and the result-message slot its text goes to (code 100 + slot).
inline constexpr SInt16 kHistogramNgCode = 100;
inline constexpr int kHistogramMessageSlot = 0;
inline constexpr const char* kHistogramNgKey = "Histogram NG";

using Histogram32 = std::array<std::uint32_t, 32>;

// Kind 0: bin b counts the pixels of the object's shape in world whose grey level
// (R + G + B) / 3 on a 0..31 scale is b. Kinds 1, 2, 3: the red, green or blue level on that
// scale, a pixel whose level is 0 not counted. Worlds of 16 and 32 bits; other depths, other kinds
// and a world without pixels give an empty table.
Histogram32 histogramOf(GWorldPtr world, OBJ** obj, int kind);

// The share in percent (truncated) of the counted pixels whose bin b has lo <= b / 32 <= hi;
// -1 when the table counts no pixel.
int histogramShare(const Histogram32& table, double lo, double hi);

} // namespace q7n::measure

// histogramOf in a new pointer block of 32 32-bit counts that the caller frees with DisposePtr;
// null when memory is short.
Ptr getHistogramTable32(GrafPtr world, OBJ** obj, int kind);

// Judges the object (its NG flag, NG code 100, result message slot 0 and score); returns true.
Boolean HistogramCheckObj(GrafPtr world, OBJ** obj);
