// The teaching windows' answers for the layers below them.
#pragma once

namespace q7n::teach {

// Fills the slots; called once by the application's start-up list.
void registerTeachPanels();

} // namespace q7n::teach
