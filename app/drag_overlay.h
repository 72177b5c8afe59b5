// The overlay that shows the outlines while the board view's objects are dragged: a frameless,
// transparent window over the content of the dragged window, above it, that lets the mouse through
// to the windows under it. Made at the first drag, laid over the window and shown at each drag,
// hidden between drags. Main thread only.
#pragma once

namespace q7n::app {

// Fills the drag overlay's slots of the board view (once at start-up).
void registerDragOverlay();

} // namespace q7n::app
