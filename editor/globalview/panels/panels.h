// The global view window and its whole view panel (Qt).
#pragma once

#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/panels/global_view_print.h"
#include "editor/globalview/panels/globalview_panels_registration.h"
#include "editor/globalview/panels/make_vr_ditl.h"
#include "editor/globalview/panels/mm2dot_convert.h"
#include "editor/globalview/panels/popup_menu_view.h"
#include "editor/globalview/panels/robo_step_view.h"
#include "editor/globalview/panels/set1cm_panel.h"
#include "editor/globalview/panels/stamp_list_entries.h"
#include "editor/globalview/panels/whole_view.h"
