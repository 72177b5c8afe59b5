#pragma once

namespace q7n::boardview {

// Fills the slots of the layers below that the keyboard moves and small object operations answer.
void registerKeyMoves();

} // namespace q7n::boardview
