// The grey filter that prepares a code object's (or an OCR object's) image before decoding:
// chosen colour planes averaged into grey, optionally inverted, eroded, dilated and binarised, and
// for Data Matrix codes the symbol rebuilt cell by cell.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// The filter on the rectangle of the world, in place.
void GrayFilter(GWorldPtr world, UInt16 flags, SInt16 kind, UInt8 lightingKind, Rect rect);
// The filter with the object's own flag word, kind and lighting kind; nothing for a null world or
// object or a kind that is no code or character kind.
void BCGrayFilter(GWorldPtr world, OBJ** obj, Rect rect);
