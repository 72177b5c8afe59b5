// The colour checks' windows' answers for the layers below them: the lighting selection sheet
// for the OCR setting editor, the solder-bridge editor's open state and live list for the check,
// the replace-colour editor's window.
#pragma once

namespace q7n::color {

// Fills the slots; called once by the application's start-up list.
void registerColorPanels();

} // namespace q7n::color
