// JPEG of a world rectangle into a buffer the encoder keeps: the form the remote link and the
// picture handles of the window toolkit call. It wraps IJG_GWorld2jpeg (jpeg_memory.h).
//
// The buffer stays valid until the same thread's next call, which frees it; the caller copies the
// bytes out when it wants to keep them. Each thread has its own buffer, so that two threads that
// encode at once never free each other's data.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Encodes rect of the world at quality 0-100. The encoder's buffer and its length; null and
// length 0 when nothing could be encoded (no world, an empty rect, a failing library).
Ptr GWorldToJPEG(GWorldPtr world, Rect rect, short quality, UInt32* length);
