// The program editing tools' Qt windows.
#pragma once

#include "editor/tools/panels/palette_drag_window.h"
