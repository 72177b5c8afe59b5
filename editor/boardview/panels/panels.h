// The board view's windows and dialogs.
#pragma once

#include "editor/boardview/panels/boardview_panels_registration.h"

// The analysis of a check drawn on the overlay over the live view.
#include "editor/boardview/panels/analysis_overlay.h"

// Full-automatic repositioning, the NG list, the morphing edit.
#include "editor/boardview/panels/full_auto_repos.h"
#include "editor/boardview/panels/morphing_edit.h"
#include "editor/boardview/panels/ng_list_view.h"

// The position data export's save panel.
#include "editor/boardview/panels/position_save_panel.h"
