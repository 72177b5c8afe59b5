// What the panels of the toolkit and the model ask of the layers above them, answered at start-up.
#pragma once

namespace q7n::app {

void registerPanelsPorts();

} // namespace q7n::app
