// What the machine layer registers at start-up: its answers to the services the window toolkit,
// the application shell and the layers below ask of it.
#pragma once

namespace q7n::machine {

void registerServices();

} // namespace q7n::machine
