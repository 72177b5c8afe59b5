#pragma once

namespace q7n::boardview {

// Fills the slots of the layers below that the side copies and the A/B sequence answer.
void registerBoardSides();

} // namespace q7n::boardview
