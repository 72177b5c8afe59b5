// What the histogram stamp record answers to the layers below it: frame records rebuilt after a
// program or stamp was read and whenever a stamp's outline changes.
#pragma once

struct OBJ;

namespace q7n::learndiff {

// The trap-frame masks of a histogram object rebuilt for its present rectangle (what a stamp's
// rescaling asks).
void rebuildHistMask(OBJ** obj);

// Fills the file layer's and the stamps' slots; hideEditor hides the histogram editor window
// before a load replaces its frame list.
void registerHistRecordPorts(void (*hideEditor)());

} // namespace q7n::learndiff
