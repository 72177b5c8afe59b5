// The filter editor's windows (Qt): the filter panel, its previews and actions, the stamp debugger,
// the volume settings, the histogram panel, the IC gap editor, the cell-aid area editor and the
// image information panel; and the stamp library's windows: the stamp confirmations, the folder
// rename, the symbol panels and the stamp information window.
#pragma once

#include "editor/params/panels/area_vuzo.h"
#include "editor/params/panels/edit_cell_aid_area.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/edit_filter_action_hooks.h"
#include "editor/params/panels/export_stamp_info.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "editor/params/panels/histogram_win.h"
#include "editor/params/panels/ic_gap.h"
#include "editor/params/panels/image_info_win.h"
#include "editor/params/panels/pack_judge_control.h"
#include "editor/params/panels/params_panels_registration.h"
#include "editor/params/panels/stamp_confirm_panels.h"
#include "editor/params/panels/stamp_debugger.h"
#include "editor/params/panels/stamp_f_rename.h"
#include "editor/params/panels/symbol_panels.h"
#include "editor/params/panels/volume_setting.h"
