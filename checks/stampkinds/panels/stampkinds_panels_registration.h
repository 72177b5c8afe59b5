// The stamp kinds' windows' answers for the layers below them.
#pragma once

namespace q7n::stampkinds {

// Fills the slots (the through-hole panel's, and the IC lead editor's path editor with its grid);
// called once by the application's start-up list.
void registerStampKindPanels();

} // namespace q7n::stampkinds
