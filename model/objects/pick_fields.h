// Fields of the object record that a colour pick with the pipette leaves, whatever the kind that
// asks for it (scratch points, bumps): the picked colour, the pick size and where the press was.
// The slit-width pipette keeps its colour at the same offsets and its tolerance in the slit's own
// field (slit_width_fields.h). The offsets and widths are part of the program file format; the
// 16-bit ones are swapped by the record converter.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::obj::pick {

enum Offset : std::size_t {
    kPressH = 346, // SInt16: the press point relative to the object's view rectangle, horizontal
    kPressV = 348, // SInt16: and vertical
    kRed = 384,    // SInt16: the picked colour, 0..255 each
    kGreen = 386,  //
    kBlue = 388,   //
    kSize = 390,   // SInt16: the pick size (the radius of a circular pick), doubled at zoom off
};

} // namespace q7n::obj::pick
