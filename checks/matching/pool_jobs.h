// Registers this subsystem's kernels with the layers below it (called once at start-up): the red
// world of the DOAL lighting and the position-adjustment sampling with the worker task pool, the
// vector 3 × 3 mean and the buffer blur with the smoothing filters, and the computer-vision
// template search with the image layer's VecFind16.
#pragma once

namespace q7n::matching {

void registerPoolJobs();

} // namespace q7n::matching
