// Teaching a through-hole object as its setting panel teaches it, without the window: a new
// object's defaults (kind, lighting and parameter attachment), the dictionary the panel opens on,
// the values an operator types into its fields, and what OK stores. The panel stores its OK through
// storeThroughHoleOK; the demo boards and the tests teach with the same steps, so an object taught
// either way holds the same bytes.
#pragma once

#include <optional>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

namespace q7n::params {

// OK: the panel's dictionary stored (none: the stored one could not be read, so it stays as it
// is), then the edited object handed to its stamp (storeEditedObject).
void storeThroughHoleOK(OBJ** obj, const plist::Dict* content);

// What an operator types into the panel's fields; a field left alone keeps the new object's value.
struct ThroughHoleEdits {
    std::optional<double> blowholeMinimumMM; // the smallest blowhole judged NG
    std::optional<int> leadSensitivity;      // brighter than this counts as lead
    std::optional<double> leadMinimumMM;     // the smallest lead looked for
    std::optional<bool> leadIncludeBright;   // bright parts may be lead
    // The dark-hole item's threshold (its row of the item table): darker than this is a hole.
    std::optional<int> darkHoleThreshold;
    // Its threshold step: the confirmation passes look darker by this much each.
    std::optional<int> darkHoleStep;
    // The bright-hole item's threshold (its row of the item table): brighter than this is a hole.
    std::optional<int> brightHoleThreshold;
    // The red-hole item's switch (its row's check box).
    std::optional<bool> redHoleInspected;
};

// A new through-hole object taught: the defaults of a new object, the panel's opening, the edits,
// OK. Nothing for a null object.
void teachThroughHoleObj(OBJ** obj, const ThroughHoleEdits& edits = {});

} // namespace q7n::params
