// What the pack code asks of the stamp store: a stamp by name, a stamp's name text and the angle
// of a rotation flag. Private to the pack files; one place to follow the stamp store.
#pragma once

#include <string_view>

#include "model/objects/obj_record.h"

namespace q7n::pack {

// The stamp of that name (side 2), null when there is none.
OBJ** findPackStamp(std::string_view name);
// A stamp's name text (its data handle up to the terminator); empty without one.
std::string_view stampNameText(OBJ** stamp);
// Degrees of a rotation flag: 0, 90, 180, 270 by the flag's two low bits.
short rollFlag2Angle(short flag);

} // namespace q7n::pack
