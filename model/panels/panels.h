// The model's Qt windows and dialogs: the stamp rename dialogs, the stamp dock and the stamp
// update window.
#pragma once

#include "model/panels/stamp_dock.h"
#include "model/panels/stamp_rename_dialog.h"
#include "model/panels/update_stamp_window.h"
