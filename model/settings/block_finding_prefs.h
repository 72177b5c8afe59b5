// The block finders' limits and the paint pattern's words from the loaded preference record and
// the system configuration.
#pragma once

#include "imaging/fill/block_finding.h"
#include "imaging/fill/solder_paint.h"

namespace q7n::model {

// The limits as the records hold them now (0 for each word of a missing record).
q7n::imaging::BlockFindingSettings blockFindingSettings();
// Lets the block finders read them (start-up).
void registerBlockFindingSettings();

// The paint pattern's words as the record holds them now (0 for each word of a missing record).
q7n::imaging::SolderPaintSettings solderPaintSettings();
// Lets the paint pattern read them (start-up).
void registerSolderPaintSettings();

} // namespace q7n::model
