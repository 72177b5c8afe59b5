#pragma once

namespace q7n::app {

// The Extra Part check's answers to the run (the check, the learning accepted at the board's end),
// to the object store (the node's block in program files) and to the clearing of all objects, and
// the number input it asks for.
void registerExtraPartPorts();

} // namespace q7n::app
