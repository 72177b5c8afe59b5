// NC placement mode of the board view and the join step that follows an NC import.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::boardview {

// The join step after an NC import: 1 joined, 2 joined and the teaching mode started, 0 otherwise.
Boolean JointShape(Boolean flag);

} // namespace q7n::boardview
