// The board view's editing of the selection (inspection/obj_selection.h, which selObj and its one
// writer of gSelObj belong to): one object alone, the selection dropped, the active cells, and the
// selection list that hands the drag operations every selected, visible object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inspection/obj_selection.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_record.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// One entry of the selection list, 32 bytes; the list ends with an entry whose object is 0.
#pragma pack(push, 2)
struct SelListEntry {
    UInt32 obj;      // +0  object handle id
    Rect frame;      // +4
    Rect viewFrame;  // +12 display frame
    SInt32 sortKey;  // +20 set by the drag tracker
    SInt32 angle;    // +24 rotation angle, degrees
    SInt32 undoMade; // +28 set by the drag tracker
};
#pragma pack(pop)
static_assert(sizeof(SelListEntry) == 32);
static_assert(offsetof(SelListEntry, frame) == 4 && offsetof(SelListEntry, viewFrame) == 12);
static_assert(offsetof(SelListEntry, sortKey) == 20 && offsetof(SelListEntry, angle) == 24);
static_assert(offsetof(SelListEntry, undoMade) == 28);

using inspection::GetSelectObj;
using inspection::getXYMeterStrZeorIsX;
using inspection::selObj;
void selOneObj(OBJ** obj);
void resetSelObj();
void setSelObjActive();
// The selection list (the caller disposes it) or null, with its number of entries and the union
// of the listed frames. Objects with an empty frame that are not NC points leave the side.
Handle getSelList(long* count, Rect* bounds);
// The drag tracker's order of two entries by sort key: below 0, 0 or above 0.
int compareSelList(const void* a, const void* b);

} // namespace q7n::boardview
