// The model's Qt windows and dialogs: the stamp rename dialogs, the stamp dock, the stamp update
// window, the stamp list panel, the stamp information window and the NG-count settings window.
#pragma once

#include "model/panels/euro_stamp_list.h"
#include "model/panels/qfbs_set_window.h"
#include "model/panels/stamp_dock.h"
#include "model/panels/stamp_info_rows.h"
#include "model/panels/stamp_info_window.h"
#include "model/panels/stamp_list_rows.h"
#include "model/panels/stamp_rename_dialog.h"
#include "model/panels/update_stamp_window.h"
