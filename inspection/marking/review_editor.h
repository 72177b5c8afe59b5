// The review editor over the main window and the NG recheck drawing: the operator's buttons of a
// review and the blinking drawing of the place under review.
#pragma once

#include "inspection/marking/ng_points.h"

// Opens the editor's controls over the window for the list.
void openFlaseReportEditor(badNGList* list);
// The operator's command since the last call (0 none), as the screen-button codes.
UInt16 getCommandFlaseReportEditor(badNGList* list);
// Disposes of the editor's controls in the list and closes the views the review opened beside
// it (group judgement, text input, 3D view).
void disposeReviewEditorParts(badNGList* list);
// Draws the place under review on the camera picture.
void drawNGRecheck(badNGList* list);
