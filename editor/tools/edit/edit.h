// The program editing tools without windows: the stamp palette's lists and entries, what they
// ask of the palette window, the rules of new stamp names, the automatic cell arrangement and the
// order of a side's blocks, the rules of the marker setting and the configuration options; copying
// the active cell, arranging frames, the stamp copy and the search limits.
#pragma once

#include "editor/tools/edit/arrange_objects.h"
#include "editor/tools/edit/auto_deal.h"
#include "editor/tools/edit/block_order.h"
#include "editor/tools/edit/config_options.h"
#include "editor/tools/edit/dup_cell.h"
#include "editor/tools/edit/edit_registration.h"
#include "editor/tools/edit/find_limit_edit.h"
#include "editor/tools/edit/marker_setting.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_drag_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_copy.h"
#include "editor/tools/edit/stamp_name_rules.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "editor/tools/edit/stamp_palette_params.h"
#include "editor/tools/edit/tag_form.h"
