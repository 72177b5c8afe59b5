// What the automatic cell arrangement asks of the application: the menus reset once the cells of
// an import are combined.
#pragma once

namespace q7n::app {

void registerAutoDealPorts();

} // namespace q7n::app
