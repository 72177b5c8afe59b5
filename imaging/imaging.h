// Subsystem 2, image buffers and pixel operations.
#pragma once

#include "imaging/formats/jpeg_memory.h"
#include "imaging/numeric/numeric.h"
#include "imaging/pixels/pixels.h"
#include "imaging/vimage/mat_view.h"
#include "imaging/vimage/vimage.h"
