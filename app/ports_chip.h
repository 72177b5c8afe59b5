// What the chip check answers to the layers below it and asks of those above.
#pragma once

namespace q7n::app {

// The chip record's answers (the further body colours to the matching).
void registerChipRecordPorts();
// The chip check's answers (the run's judgement, the capture set of a chip field, the move-point
// adjustment's picture search).
void registerChipCheckPorts();

} // namespace q7n::app
