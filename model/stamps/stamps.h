// Stamps, symbols and packs of the inspection program model: the stamp side seen as reusable
// models, the copies between objects and stamps, and the pack records and their judgement.
#pragma once

#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
