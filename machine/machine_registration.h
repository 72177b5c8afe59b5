// What the machine layer registers at start-up: its answers to what the layers below ask of it (the
// program files, the settings, the object edits and the paint pattern's view).
#pragma once

namespace q7n::machine {

void registerServices();

} // namespace q7n::machine
