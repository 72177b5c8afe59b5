// Registers the board view with the layers below it: the model's edit, pack, stamp, group, copy
// and cell hooks, the program load's block arrangement and selection, and the live view's overlay.
#pragma once

namespace q7n::boardview {

void registerServices();

} // namespace q7n::boardview
