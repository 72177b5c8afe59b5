// The one list of what every subsystem registers before the first event: pool kernels, hooks and
// services. The executable runs it once, at the start of its entry; each registration replaces
// what it registered before, so running it again changes nothing.
#pragma once

namespace q7n::app {

void registerStartUp();

} // namespace q7n::app
