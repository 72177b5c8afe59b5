// The inspection run: its public headers.
#pragma once

#include "inspection/run/cell_order.h"
