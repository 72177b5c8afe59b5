// What the lead-gap check answers to the layers below it: the run's judgement of a lead-gap
// object, and the short-point list and lead list the fillet judgement of IC leads reads.
#pragma once

namespace q7n::app {

void registerLeadGapPorts();

} // namespace q7n::app
