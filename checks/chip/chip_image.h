// The image operations under the chip measurement: an object's image cut out of a lighting world
// in the chip frame (the chip lying along the horizontal axis), brightness equalisation, the
// bright-band search, the fillet fill and the learning of a further body colour.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/vimage_buffer.h"

// A new copy of the object's rectangle in the lighting world of the kind, turned a quarter turn
// when taller than wide; false (data null) when the world does not exist. The caller frees data.
Boolean GetTargetVimage(OBJ** obj, short worldKind, vImage_Buffer* buffer);
