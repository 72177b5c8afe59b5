// What the teaching code asks of the application: the main window's tool.
#pragma once

namespace q7n::app {

void registerTeachPorts();

} // namespace q7n::app
