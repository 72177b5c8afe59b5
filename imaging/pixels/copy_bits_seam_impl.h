// The copy emulation that world copies fall back to. Declared here until the drawing layer's copy
// header lands; the definition is the drawing layer's.
#pragma once

#include "platform/toolbox/quickdraw.h"

void QDCopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
                short mode, RgnHandle maskRgn);
