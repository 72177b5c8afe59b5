// The filter chain every picture and capture of an object passes before they are compared: the
// object's temporary gamma, red scale, colour emphasis, black-and-white or high contrast, edge,
// gradation and finally the averaging contrast, each applied in place to one rectangle of a world
// and always in that order.
//
// The chain only decides which operator runs with which arguments; the operators belong to the
// imaging, matching and colour layers (and the board view's gradation step). Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

// Where the chain reads its settings in the object record.
enum : std::size_t {
    kObjFilterWhiteLevel = 62,  // SInt32: low half the white-threshold step, high half -15 high contrast
    kObjFilterLevel = 72,       // SInt16: red-scale or black-and-white level (the hue-step word)
    kObjFilterEmphasis = 102,   // UInt8 colour (0 off), then UInt8 range
    kObjFilterMLBinarise = 216, // UInt8: the blur-based binarisation on RGB machines
    kObjFilterGamma = 416,      // SInt16: temporary gamma table, 0 none
};
// Flag word bits of the chain.
enum : UInt32 {
    kObjFilterRedScale = 0x200, // bit 9
    kObjFilterGrade = 0x400,    // bit 10
    kObjFilterEdge = 0x800,     // bit 11
    kObjFilterBW = 0x10000,     // bit 16
};
// Black-and-white levels with a meaning of their own.
constexpr SInt16 kFilterAveragingOnly = -16;
constexpr SInt16 kFilterAutomaticBW = 15;
// The white level's high half that selects the high-contrast mode.
constexpr SInt16 kFilterHighContrast = -15;

} // namespace q7n::inspection

// Filters rect of world in place by the object's settings; work, when given, is the averaged
// companion world that the final averaging contrast reads.
void filtering(GWorldPtr world, Rect rect, GWorldPtr work, OBJ** obj, long averaging);
