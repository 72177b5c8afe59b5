// Applying a finished drag to the selected objects: moving or resizing every selected object,
// setting the find area or the second search area from a corner drag, turning a rotated
// rectangle, making an enlarged bad mark an inclusion frame, with an undo copy of each object, new
// pictures of the changed objects and the automatic gold stamp; with Option a move makes copies
// instead. Each kind of object has its own follow-up (chip parts, histogram masks, IC body traps,
// cell aids, 3D areas, bump arrays, markers). The step counts one change of the program.
//
// Refusals before any object changes (the operation failed, the result leaves the area) leave
// every object as it was and slide the outline back. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The outcome of a handle operation, as the apply step takes it.
struct ObjDrag {
    OBJ** obj = nullptr;
    short part = 0;
    short mode = 0;
    bool ok = false;
    // The result bounds: the tracker's bounds (moved by the drag for a move) or the polygon's.
    Rect bounds{};
    // A polygon operation edited the handle polygon (handle_ops.h) at this vertex; converted when
    // its bounds were already taken from the view to the image.
    bool polygon = false;
    bool converted = false;
    short vertex = 0;
    // A turned rotated rectangle: its new angle and the upright inner rectangle it was rebuilt from.
    SInt16 angle = 0;
    Rect inner{};
    Rect limit{};
    Point press{};
    Point end{};
};

// The margins word of a corner drag by d on an object with the rotated-rectangle switch off:
// h = max(d.h, 0) and v = max(d.v, 0), each at most 255 for a barcode object and 127 otherwise;
// the find area h + 256 v, the second search area h + 256 v for a frame taller than wide, else
// v + 256 h.
UInt16 findAreaWord(Point d, bool barcode);
UInt16 secondAreaWord(Point d, bool barcode, const Rect& frame);
// The frame resized by d at its bottom-right corner (part 2) or its top-left corner (1004), the
// corners swapped where they crossed and a width or height of 0 made 1.
Rect resizedFrame(Rect f, short part, Point d);
// The drag's delta for an object: end − press, doubled outside the live view for a zoomed object
// unless the zoom level is 1, halved toward zero for an unzoomed one at level 1.
Point dragDelta(OBJ** obj, Point press, Point end);

// A copy of the object moved by d (its stamp's pictures kept where it uses them), without the group
// of a member that moves alone; null when no copy could be made.
OBJ** dupMovedObj(OBJ** obj, Point d);

// An object that uses its stamp's pictures asks caution 23 of list 129: 1 unlocks them (true),
// any other answer refuses (false). An object without the flag: true.
Boolean unLockStampPic(OBJ** obj);

// The apply step: the result of the operation written into the selected objects (or copies made
// with Option), or the slide-back with false. *pt receives the end point.
Boolean applyObjDrag(WindowPtr window, const ObjDrag& drag, Point* pt);

} // namespace q7n::boardview
