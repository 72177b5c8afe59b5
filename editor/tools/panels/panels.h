// The program editing tools' Qt windows.
#pragma once

#include "editor/tools/panels/arrange_object_vuzo.h"
#include "editor/tools/panels/cell_aid_percent.h"
#include "editor/tools/panels/ditl_form.h"
#include "editor/tools/panels/dup_panels.h"
#include "editor/tools/panels/find_limit_edit_vuzo.h"
#include "editor/tools/panels/hs_input_name.h"
#include "editor/tools/panels/hs_stamp_copy.h"
#include "editor/tools/panels/marker_setting_panel.h"
#include "editor/tools/panels/my_config_panel.h"
#include "editor/tools/panels/optimize_block.h"
#include "editor/tools/panels/palette_drag_window.h"
