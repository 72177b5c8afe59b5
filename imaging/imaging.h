// Image buffers and pixel operations.
#pragma once

#include "imaging/cache/cache.h"
#include "imaging/fill/fill.h"
#include "imaging/filters/filters.h"
#include "imaging/formats/formats.h"
#include "imaging/iutil/iutil.h"
#include "imaging/numeric/numeric.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/pixels/live_view.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/pixels/world_copies.h"
#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/vimage/mat_view.h"
#include "imaging/vimage/vimage.h"
