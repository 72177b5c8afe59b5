// The measurement checks' own registrations: the bags of this library that it fills itself.
#pragma once

namespace q7n::measure {

// Called once by the application's start-up list.
void registerMeasureChecks();

} // namespace q7n::measure
