// Registers the editing tools with the layers below them: the object store's borrowed-picture
// calls, the stamp code's picture filling and refreshing, and the program load's renumbering.
#pragma once

namespace q7n::tools {

void registerServices();

} // namespace q7n::tools
