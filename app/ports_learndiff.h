#pragma once

namespace q7n::app {

// The learned-difference node's question to the board view: the object-frame pen with which its
// labels are framed; and the run's histogram stamp check.
void registerLearnDiffPorts();

} // namespace q7n::app
