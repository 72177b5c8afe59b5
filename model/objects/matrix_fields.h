// Fields of the object record that a Matrix object (kind 20) gives its own meaning: the layout of
// the regular array its element belongs to. The offsets and widths are part of the program file
// format; the 16-bit ones are swapped by the record converter. A new Matrix object has no
// defaults of its own: it starts with what these fields hold.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::obj::matrix {

enum Offset : std::size_t {
    kColumnLimit = 44, // SInt16: allowed deviation from the column pitch, board units of 10 µm
    kRowLimit = 66,    // SInt16: allowed deviation from the row pitch, board units
    kColumnPich = 72,  // SInt16: column pitch, board units
    kRowPich = 74,     // SInt16: row pitch, board units
    kColumnN = 208,    // SInt8: number of columns
    kRowN = 209,       // SInt8: number of rows
};

static_assert(kColumnLimit == offsetof(OBJ, kindWord44) && kRowLimit == offsetof(OBJ, defaultParam) &&
              kColumnPich == offsetof(OBJ, filterParam72) && kRowPich == offsetof(OBJ, filterFlags) &&
              kColumnN == offsetof(OBJ, kindBytes206) + 2 && kRowN == offsetof(OBJ, kindBytes206) + 3);

} // namespace q7n::obj::matrix
