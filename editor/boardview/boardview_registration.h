// Registers the board view with the layers below it and with the application shell: the model's
// edit, pack and stamp hooks, the program load's block arrangement and the services the
// inspection run calls.
#pragma once

namespace q7n::boardview {

void registerServices();

} // namespace q7n::boardview
