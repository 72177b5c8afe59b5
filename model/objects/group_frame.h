// What the board view draws for a group instance: its grab handles, the icon they show and its
// find area, worked out once per instance while the objects are drawn in list order.
#pragma once

#include <array>
#include <vector>

#include "model/objects/obj_record.h"

struct GroupFrameSegment {
    Point from;
    Point to;
};
struct GroupFrameDrawing {
    short icon = 167;              // 168 when the instance is also searched turned by 180 degrees
    std::array<Rect, 4> handles{}; // top-left, top-right, bottom-right, bottom-left
    bool findArea = false;         // bit 6 of +172
    bool ng = false;               // a member is NG: the find area takes the NG frame colour
    double scale = 1;              // view scale of the instance (object lengths per view length)
    std::vector<GroupFrameSegment> findLines;
};

// Called for every object while the board view draws: the first member of an instance gets its
// drawing (the record's centre and grab handles are stored on the way) and the following members
// of the instance are skipped; false for a skipped, ungrouped or record-less object. Coordinates
// are the board view's (the member rectangles converted by the first member's zoom flag).
bool DrawGroupFrame(OBJ** obj, GroupFrameDrawing* out);
// The same drawn into the current port: the find area in grey with pattern OR (in the NG frame
// colour when a member is NG), then the grab-handle icon at each handle. Nothing but the skip
// counter and the centre when the icon cannot be loaded. Pen and colour are restored.
void DrawGroupFrame(OBJ** obj);
// The frame of the member's instance as the board view shows it (the members' union converted by
// the member's zoom flag, as DrawGroupFrame draws it) and the four grab handles around it, without
// touching the drawing pass's skip counter. False for an ungrouped object or one without a record.
bool GetGroupFrame(OBJ** member, Rect* frame, std::array<Rect, 4>* handles);
// Forgets the members still to be skipped (a drawing pass that ended early).
void resetGroupFrameSkip();
