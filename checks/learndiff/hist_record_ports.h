// What the histogram stamp record answers to the layers below it: frame records rebuilt after a
// program or stamp was read and whenever a stamp's outline changes.
#pragma once

#include "platform/base/mac_types.h"

// Drops the object's frame record and builds it again (also declared with the record in
// hist_object.h, which window code cannot include: its record has a member named "slots").
Boolean UpdateHistDeMask(void* object);

namespace q7n::learndiff {

// Fills the file layer's and the stamps' slots; hideEditor hides the histogram editor window
// before a load replaces its frame list.
void registerHistRecordPorts(void (*hideEditor)());

} // namespace q7n::learndiff
