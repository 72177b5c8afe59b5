// The measurement checks' windows' answers for the layers below them.
#pragma once

namespace q7n::measure {

// Fills the slots the windows answer; called once by the application's start-up list.
void registerMeasurePanels();

} // namespace q7n::measure
