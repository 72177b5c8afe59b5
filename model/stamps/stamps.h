// Stamps, symbols and packs of the inspection program model.
#pragma once

#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
