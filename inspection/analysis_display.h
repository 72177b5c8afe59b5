// The window that shows an ordinary check at work while the operator analyses an object: the
// overlay over the live view, the found frame (corners curved, turned by the angle) and each
// picture's place of the coarse search for the ticks given, each trial (the capture, with the
// cells, their frames or the picture by the preference word 72), the cursor of the best
// position's direction, and the stamp debugger's cell grid over the best trial.
//
// Such a window registers here while it shows the analysis and unregisters when it closes; the
// checks tell the registered ones. With none registered nothing is shown, nothing breaks a check
// off, and a check pays nothing for it.
//
// Registered, called and unregistered on the main thread (the windows' and the run's).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

struct DiffCell;

namespace q7n::inspection {

class AnalysisDisplay {
public:
    virtual ~AnalysisDisplay() = default;
    // Places the overlay over the live view (opened when there is none) and clears it.
    virtual void placeOverlay() {}
    virtual void showFoundFrame(Rect /*found*/, short /*angle*/, unsigned long /*ticks*/) {}
    virtual void showSearchPlace(Rect /*place*/, unsigned long /*ticks*/) {}
    // True when the operator broke the check off while the trial was shown.
    virtual bool showTrial(OBJ** /*obj*/, GWorldPtr /*capture*/, GWorldPtr /*picture*/, Rect /*rect*/,
                           DiffCell* /*cells*/, long /*passMark*/, unsigned long /*ticks*/) {
        return false;
    }
    virtual void showTrialCursor(short /*cursorId*/) {}
    virtual void drawDebugCells(OBJ** /*obj*/, Rect /*best*/, DiffCell* /*cells*/) {}
};

// Registers a display (once however often it is given) until it is taken off again.
void showAnalysisIn(AnalysisDisplay* display);
void stopShowingAnalysisIn(AnalysisDisplay* display);

// What the checks tell every registered display; nothing with none.
namespace analysis {
void placeOverlay();
void showFoundFrame(Rect found, short angle, unsigned long ticks);
void showSearchPlace(Rect place, unsigned long ticks);
// Every display is shown the trial; true when the operator broke the check off in any.
bool showTrial(OBJ** obj, GWorldPtr capture, GWorldPtr picture, Rect rect, DiffCell* cells, long passMark,
               unsigned long ticks);
void showTrialCursor(short cursorId);
void drawDebugCells(OBJ** obj, Rect best, DiffCell* cells);
} // namespace analysis

} // namespace q7n::inspection
