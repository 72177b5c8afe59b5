// The settings records of the model: the preference record, its files and the configuration
// table with the settings migration.
#pragma once

#include "model/settings/block_finding_prefs.h"
#include "model/settings/board_units.h"
#include "model/settings/marking_settings.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/prefers_convert.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/settings/system_levels.h"
#include "model/settings/temp_gain_record.h"
#include "model/settings/user_levels.h"
