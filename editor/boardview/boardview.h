// The board view and object editing: board coordinates and digital zoom, object geometry, board
// blocks and the blocks of the inspection run, and the drawing pass with its frame colours,
// shapes, marks and find areas, the camera cells with the capture at a move point, and the
// object pictures.
#pragma once

#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_direct.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/move_areas.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_marks.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/run_blocks.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/temp_hide.h"
#include "editor/boardview/view_direction.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
