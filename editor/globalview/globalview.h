// The whole-board map and the global views without windows.
#pragma once

#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/global_view_window.h"
#include "editor/globalview/grab_offset.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_sets.h"
#include "editor/globalview/program_folders.h"
#include "editor/globalview/real_pos.h"
#include "editor/globalview/result_drawing.h"
#include "editor/globalview/result_hold.h"
#include "editor/globalview/virtual_camera.h"
#include "editor/globalview/vr_screen.h"
