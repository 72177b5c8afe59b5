#pragma once

namespace q7n::boardview {

// Fills the slots of the layers below that the object state utilities and debug aids answer.
void registerObjectState();

} // namespace q7n::boardview
