// What a kind's setting editor does on OK with an object placed from a stamp: the stamp takes the
// object's settings, and every other object of the stamp takes the same parameters, pictures and
// parameter attachment, so that the stamp's objects stay alike. Main thread only.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::params {

// The object's changes the stamp must take: its filter.
inline constexpr SInt16 kStampChangedFilter = 0x2;

// After an editor's OK: the object's edit is stored as its own (modification day, verdict and
// judged mark cleared), and when it has a stamp number, marked as a filter change, the stamp is
// updated from it and every other object with that number on sides A and B, in the stamp list and
// among pack members gets the object's filter parameters, the stamp's pictures and the object's
// attachment of `attachmentType`, its time stamp (stamp list) or modification day (board sides),
// and an empty change mark; then the object's change mark is emptied. The program's data-change
// counter goes up by one.
void storeEditedObject(OBJ** edited, long attachmentType);

} // namespace q7n::params
