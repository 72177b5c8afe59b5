// The LED line's windows' answers for the layers below them.
#pragma once

namespace q7n::led {

// Fills the slots the windows answer; called once by the application's start-up list.
void registerLedPanels();

} // namespace q7n::led
