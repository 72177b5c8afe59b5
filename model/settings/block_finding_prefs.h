// The block finders' limits from the loaded preference record and the system configuration.
#pragma once

#include "imaging/fill/block_finding.h"

namespace q7n::model {

// The limits as the records hold them now (0 for each word of a missing record).
q7n::imaging::BlockFindingSettings blockFindingSettings();
// Lets the block finders read them (start-up).
void registerBlockFindingSettings();

} // namespace q7n::model
