// The system's own mouse cursors, each made from its picture in the resources' images
// folder ("<name>.png") with its hot spot. A cursor is made on its first call and kept for the
// rest of the run; while its picture is missing the call gives none (the caller keeps its cursor)
// and the next call looks again. Main thread only; needs the Qt application object.
#pragma once

class QCursor;

namespace q7n::ui {

const QCursor* copyArrowCursor();      // "CopyArrowCursor", hot spot (4, 4)
const QCursor* angle45ResizeCursor();  // "Angle45ResizeCursor", (8, 8)
const QCursor* angle135ResizeCursor(); // "Angle135ResizeCursor", (8, 8)
const QCursor* freeResizeCursor();     // "FreeResizeCursor", (8, 8)
const QCursor* arrowCursorP();         // "arrow16+", (6, 4)
const QCursor* arrowCursorM();         // "arrow16-", (6, 4)
const QCursor* spuitCursor();          // "SpuitCursor", (1, 15)
const QCursor* spuitCursorPlus();      // "SpuitCursor+", (1, 15)

// Forgets the cursors made so far: the next call of each looks for its picture again (tests).
// Callers keep copies of the cursors, never the pointers, so nothing shown changes.
void forgetPictureCursors();

} // namespace q7n::ui
