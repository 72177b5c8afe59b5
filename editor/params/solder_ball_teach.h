// Teaching a solder-ball object as its setting panel teaches it, without the window: a new
// object's defaults, the dictionary the panel opens on, the values an operator types into its
// fields, and what OK stores (the object, its stamp and the machine's three sensitivities). The
// demo boards and the tests teach with the same steps as the panel.
#pragma once

#include <optional>

#include "model/objects/obj_record.h"

namespace q7n::params {

// What an operator types into the panel's fields; a field left alone keeps the new object's value.
struct SolderBallEdits {
    std::optional<double> diameterMM;      // the largest ball looked for
    std::optional<double> minimumMM;       // the smallest
    std::optional<bool> maskPlaced;        // the field's placed objects masked
    std::optional<double> chipSideWidthMM; // how far a chip's end zones reach beyond its body
    std::optional<int> detectionLevel;     // the detection level field
    std::optional<double> redSensitivity;  // the machine's, as the panel shows them
    std::optional<double> blueSensitivity;
    std::optional<double> whiteSensitivity;
};

// A new solder-ball object taught from an object the operator framed: made of the kind with the
// kind's defaults, the panel opened on it, the edits, OK. Nothing for a null object.
void teachSolderBallObj(OBJ** obj, const SolderBallEdits& edits = {});

} // namespace q7n::params
