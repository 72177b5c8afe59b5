// The demo board and its inspection program.
#pragma once

#include "sim/demo/demo_board.h"
#include "sim/demo/demo_program.h"
