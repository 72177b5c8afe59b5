// The model's Qt windows and dialogs: the stamp rename dialogs and the stamp dock.
#pragma once

#include "model/panels/stamp_dock.h"
#include "model/panels/stamp_rename_dialog.h"
