// Subsystem 3, the inspection program model: object records, side lists, universal handles,
// object pictures and the settings records.
#pragma once

#include "model/objects/cell_pictures.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_names.h"
#include "model/objects/info_line.h"
#include "model/objects/ng_history.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/obj_record.h"
#include "model/objects/platform_access.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"
#include "model/settings/settings.h"
#include "model/stamps/stamps.h"
