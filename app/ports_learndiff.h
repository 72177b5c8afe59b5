#pragma once

namespace q7n::app {

// The learned-difference node's questions to the board view: the object-frame colour and pen with
// which its labels are framed.
void registerLearnDiffPorts();

} // namespace q7n::app
