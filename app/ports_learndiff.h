#pragma once

namespace q7n::app {

// The learned-difference checks' answers: the object-frame pen with which the node's labels are
// framed, the extra-part objects' drawing for the run, the board view and the review, the memory
// guard of the program loader, and the run's histogram stamp check.
void registerLearnDiffPorts();

} // namespace q7n::app
