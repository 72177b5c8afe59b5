// The program editing tools' Qt windows.
#pragma once

#include "editor/tools/panels/cell_aid_percent.h"
#include "editor/tools/panels/hs_input_name.h"
#include "editor/tools/panels/optimize_block.h"
#include "editor/tools/panels/palette_drag_window.h"
