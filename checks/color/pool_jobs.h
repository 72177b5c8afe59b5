// Registers this subsystem's kernels with the worker task pool (called once at start-up), and the
// strip loop of the colour passes.
#pragma once

#include <functional>

namespace q7n::color {

void registerPoolJobs();

// Runs job over n = min(numProcessors, 4) strips of stripHeight rows of a buffer of `height` rows:
// strip i covers rows i x stripHeight up to min((i + 1) x stripHeight, height), empty strips are
// skipped. On the pool the strips run at once (one per task) and the call returns when all are
// done; without the pool, or from inside a task, they run one after another on this thread.
void runStrips(long height, int stripHeight, const std::function<void(long top, long bottom)>& job);

} // namespace q7n::color
