// Operations on NCFormat record handles shared by the position edit window and the Gerber reader,
// the join step after an NC import, and the stage walking of the marker and bad-mark dialogs.
//
// Every operation walks whole records only (ncRecordCount) and leaves empty records (x and y both
// 0) where they are.
#pragma once

#include "editor/boardview/nc_format.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::teach {

// The bounding rectangle of the non-empty records (left/top the smallest X/Y, right/bottom the
// largest); with negate every coordinate taken with its sign changed. Without such records the
// rectangle is (INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN).
void getNCRect(Handle records, LongRect* rect, Boolean negate);
// The index of the first record whose selState is 1 (selected), or -1.
long getSelectNCdata(Handle records);
// Moves every non-empty record by the stage position minus the first selected record's point, so
// that the selected record lands on the stage position. Nothing without a selected record.
void offsetSelectNCdata(Handle records);
// The Gerber reader's way into the position edit window: the records in the Gerber form *form
// with all zoom on and no flips or turns yet; the window's answer goes back into *form (0
// cancelled). True when it is not 0. window and flag are not used.
Boolean doEditNCdata(WindowRef window, Handle records, short* form, Boolean flag);
// The join after an NC import (the board view's JointShape), then every NC object of the current
// side at 90 or -270 degrees turns to 270 and at 270 or -90 to 90. The join's answer: 1 joined,
// 2 joined and teaching started, 0 otherwise. hasNames is not used.
short doJointShape(Boolean hasNames);

// The stage walk of a press in the live view, fed by the input-state service: one state per phase
// (walker's step, the button held, the last refresh). Positions are the window's local pixels.
class NCEditWalk {
public:
    enum class Phase { idle, walking, finished };
    // The press: walker's answer for it and whether the button is still down.
    void begin(SInt16 walkerAnswer, bool buttonDown, Point mouse);
    // One round while walking: the pixel movement since the last round (0, 0 when none) and whether
    // the button is still down; the walk finishes when it is not.
    Point step(bool buttonDown, Point mouse);
    Phase phase() const { return phase_; }
    SInt16 answer() const { return answer_; }

private:
    Phase phase_ = Phase::idle;
    SInt16 answer_ = 0;
    Point last_{};
};

// The walk at a global point of the window: offered to the board view's edge walking first; when
// it declines and the button is down, the stage follows the mouse until the button is released,
// the live view refreshed with the cross lines each tick. walker's answer.
SInt16 walkRoundForNCEdit(WindowRef window, Point global);

} // namespace q7n::teach
