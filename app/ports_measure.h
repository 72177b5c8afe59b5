// What the measurement checks answer to the layers below them.
#pragma once

namespace q7n::app {

void registerMeasurePorts();

} // namespace q7n::app
