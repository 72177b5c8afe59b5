// The choice of the lead-gap version an object names, as the run's entry makes it.
#pragma once

#include <memory>

#include "checks/chip/lead_gap.h"

namespace q7n::chip {

// Bit 14 of the gap flags set: the third version; else bit 15: the second; else the first.
std::unique_ptr<ICLeadGap1> makeLeadGap(UInt16 gapFlags);

} // namespace q7n::chip
