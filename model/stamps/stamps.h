// Stamps: the stamp side seen as reusable models, and the copies between objects and stamps.
#pragma once

#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
