// Registers this subsystem's kernels with the worker task pool (called once at start-up).
#pragma once

namespace q7n::color {

void registerPoolJobs();

} // namespace q7n::color
