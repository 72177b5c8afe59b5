// The LED checks' own registrations: the settings the lower checks ask of them.
#pragma once

namespace q7n::led {

// Called once by the application's start-up list.
void registerLedCheck();

} // namespace q7n::led
