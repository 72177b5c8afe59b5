// Teaching a solder-bridge object as its editor teaches it, without the window: a new object's
// defaults, the colours picked on its picture and what OK stores. The solder-bridge editor stores
// its OK through storeSolderBridgeOK; the demo boards and the tests teach with the same steps, so
// an object taught either way holds the same bytes.
#pragma once

#include <span>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::params {

// OK: the editor's colour list stored (none: the stored one could not be read and nothing was
// added, so it stays as it is), then the edited object handed to its stamp (storeEditedObject).
void storeSolderBridgeOK(OBJ** obj, const plist::Array* colours);

// One colour pick: the press and the release of the drag on the object's picture, in picture
// coordinates.
struct SolderBridgePick {
    Point click{};
    Point release{};
};
// A new solder-bridge object taught: the defaults of a new object, each pick added to its colour
// list in order (a pick that takes no sample adds nothing), OK.
void teachSolderBridgeObj(OBJ** obj, std::span<const SolderBridgePick> picks);

} // namespace q7n::params
