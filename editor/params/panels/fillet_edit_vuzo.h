// The fillet editor: the panel in which an operator tunes a wave-analyser object's red fillet
// pick-up. Only its entry is here until the panel itself is built; the filter editor hands such
// an object over to it.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::params {

// Opens the fillet editor on the object; bit 0 of options runs it as a modal dialog. True when the
// panel was opened (false while the panel is not built).
bool Open_FilletEditVuzo(OBJ** obj, int options);

} // namespace q7n::params
