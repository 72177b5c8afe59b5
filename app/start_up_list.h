// The one list of what every subsystem registers before the first event: pool kernels, hooks and
// services. The executable runs it once, at the start of its entry.
#pragma once

namespace q7n::app {

void registerStartUp();

} // namespace q7n::app
