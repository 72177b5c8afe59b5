// Stamps: the stamp side seen as reusable models, the copies between objects and stamps, and the
// packs of several stamps placed together.
#pragma once

#include "model/stamps/group_drawing.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_geometry.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_snapping.h"
#include "model/stamps/stamp_store.h"
