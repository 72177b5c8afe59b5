// The Iutil image layer: the turning of image worlds.
#pragma once

#include "imaging/iutil/rotation.h"
