// The demo boards and the demo board's inspection program.
#pragma once

#include "sim/demo/demo_board.h"
#include "sim/demo/demo_program.h"
#include "sim/demo/ng_picture.h"
#include "sim/demo/third_board.h"
#include "sim/demo/third_program.h"
#include "sim/demo/third_table.h"
#include "sim/demo/through_hole_joint.h"
