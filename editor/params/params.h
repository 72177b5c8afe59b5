// The stamp filter parameters without windows: the filter fields' rules, the filter copy, the pack
// judgement records, new pictures, the wave-analyser setting, the filter editor's entry, the
// rules of the area-measure, fillet, volume, histogram and cell-aid area editors, and the stamp
// library's rules: object symbols, folder names, the update confirmation and the stamp
// information text.
#pragma once

#include "editor/params/area_editor_model.h"
#include "editor/params/cell_aid_area.h"
#include "editor/params/fillet_editor_model.h"
#include "editor/params/fillet_teach.h"
#include "editor/params/filter_dictionary.h"
#include "editor/params/filter_params.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/histogram_adjust.h"
#include "editor/params/image_info.h"
#include "editor/params/pack_judge_model.h"
#include "editor/params/params_registration.h"
#include "editor/params/same_filter_all.h"
#include "editor/params/solder_ball_teach.h"
#include "editor/params/solder_bridge_teach.h"
#include "editor/params/stamp_confirm.h"
#include "editor/params/stamp_folder_name.h"
#include "editor/params/stamp_info_export.h"
#include "editor/params/stamp_information.h"
#include "editor/params/stamp_sharing.h"
#include "editor/params/symbols.h"
#include "editor/params/through_hole_teach.h"
#include "editor/params/volume_settings.h"
