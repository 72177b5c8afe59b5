// The board view's windows and dialogs.
#pragma once

#include "editor/boardview/panels/boardview_panels_registration.h"
#include "editor/boardview/panels/position_save_panel.h"
