// The measurement checks' own registrations: the bags of this library that it fills itself.
#pragma once

namespace q7n::measure {

// Called once by the application's start-up list.
void registerMeasureChecks();
// Part of it: the hub's handler of the angle-measurement program's replies and the run's start.
void registerAngleLink();

} // namespace q7n::measure
