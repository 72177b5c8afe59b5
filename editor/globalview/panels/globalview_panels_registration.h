// The global view window's answers for the layers below it.
#pragma once

namespace q7n::globalview {

// Fills the slots; called once by the application's start-up list.
void registerGlobalViewPanels();

} // namespace q7n::globalview
