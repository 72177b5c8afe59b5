// The colour checks' windows' answers for the layers below them.
#pragma once

namespace q7n::color {

// Fills the slots; called once by the application's start-up list.
void registerColorPanels();

} // namespace q7n::color
