/*
 * Holds the one instantiation that the header's extern template declaration refers to.
 */
#include "inspection/markers/editor_port.h"

Q7N_HOOK_BAG(q7n::markers::EditorPort)
