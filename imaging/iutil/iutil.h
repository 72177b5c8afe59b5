// The Iutil image layer: image records and their conversions, rectangle matching, and the turning
// and joining of image worlds, and magic-wand masks.
#pragma once

#include "imaging/iutil/iutil_buffer.h"
#include "imaging/iutil/magic_wand.h"
#include "imaging/iutil/rect_matching.h"
#include "imaging/iutil/rotation.h"
