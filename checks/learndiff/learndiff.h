// Learned-difference checking: the node that learns a region's normal look from good boards and
// reports where a new image differs, its master list, mask drawing data and start-up hooks; and the
// histogram stamps' frame records and level tables.
#pragma once

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/learndiff/ep_memory.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_extra_settings.h"
#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "checks/learndiff/hist_record_ports.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_hooks.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/learndiff_mask.h"
#include "checks/learndiff/learndiff_matching.h"
#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/learndiff_store.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/learndiff_view_geometry.h"
