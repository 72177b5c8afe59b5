// The chip editor's answers for the layers below it.
#pragma once

namespace q7n::chip {

// Fills the slots; called once by the application's start-up list.
void registerChipPanels();

} // namespace q7n::chip
