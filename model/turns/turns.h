// Turning and flipping: rectangle and polygon geometry, and object turns.
#pragma once

#include "model/turns/cell_turn.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/pict_turns.h"
#include "model/turns/pix_turns.h"
#include "model/turns/poly_shaping.h"
#include "model/turns/turn_geometry.h"
#include "model/turns/turn_hooks.h"
