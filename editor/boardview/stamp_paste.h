#pragma once

namespace q7n::boardview {

// Fills the slots of the layers below that the stamp pastes answer.
void registerStampPaste();

} // namespace q7n::boardview
