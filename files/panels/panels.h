// The program files' Qt windows: the monitor of the programs kept in memory, the model variation
// editor with its model and split view geometry, the name sheet of a new variation, and the stop
// mark of left-out objects.
#pragma once

#include "files/panels/program_list_monitor.h"
#include "files/panels/split_panes.h"
#include "files/panels/variation_editor.h"
#include "files/panels/variation_editor_model.h"
#include "files/panels/variation_frame.h"
#include "files/panels/variation_name_sheet.h"
