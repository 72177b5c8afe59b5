// The Iutil image layer: so far the turning of image worlds.
#pragma once

#include "imaging/iutil/rotation.h"
