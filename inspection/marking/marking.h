// The NG review and bad marking: the NG place list, the sequence and the marking thread.
#pragma once

#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/marking_settings_dialog.h"
#include "inspection/marking/marking_thread.h"
#include "inspection/marking/ng_points.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/marking/review_editor.h"
