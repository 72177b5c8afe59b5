// Subsystem 2, image buffers and pixel operations.
#pragma once

#include "imaging/pixels/pixels.h"
