/*
 * Changes which objects of the current list are selected or active, and gathers the selected ones
 * for dragging. Selection lives in two places: gSelObj names a single object, while
 * kObjFlagSelected may be set on many. getSelList walks the list twice, first to drop frameless
 * objects and count, then to fill a handle sized from those counts.
 */
#include "editor/boardview/obj_selection.h"

#include <cstdio>
#include <string>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_placing.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

namespace {

bool listsPackInEdit(OBJ** o) {
    return (**o).kind == kKindPACK && ((**o).flags204 & kObjFlags204PackEdit);
}

} // namespace

// Null clears the flag everywhere. selObj is called only when gSelObj has to change.
void selOneObj(OBJ** obj) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).flags &= ~kObjFlagSelected;
    if (obj) (**obj).flags |= kObjFlagSelected;
    if (obj != gSelObj) selObj(obj);
}

// Only gSelObj is tested: when it is null, selected flags still set on objects are left alone.
void resetSelObj() {
    if (!gSelObj) return;
    selObj(nullptr);
    q7n::model::boardDisplay::updateDropFrame(true);
}

void setSelObjActive() {
    // The active flag is rebuilt for each object. Clearing refCon also drops a kCellAidHighlight
    // that has not been drawn yet.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        (**o).refCon = 0;
        (**o).flags &= ~kObjFlagActiveCell;
        if (o == gSelObj || ((**o).flags & kObjFlagSelected)) (**o).flags |= kObjFlagActiveCell;
    }
}

Handle getSelList(long* count, Rect* bounds) {
    *bounds = Rect{0, 0, 0, 0};
    *count = 0;
    long selected = 0, packsInEdit = 0;
    for (OBJ** o = getHeadObj(); o;) {
        if (EmptyRect(&(**o).rect) && !((**o).flags & kObjFlagPlacementPoint)) {
            // An object without a frame cannot be dragged or drawn: it leaves the side, and the
            // counts start again over what is left.
            if (gSelObj == o) gSelObj = nullptr;
            disposeObj(o);
            selected = packsInEdit = 0;
            // The disposed object can no longer supply its successor, so the walk restarts at the
            // head.
            o = getHeadObj();
            continue;
        }
        (**o).refCon = 0;
        if (listsPackInEdit(o))
            ++packsInEdit;
        else if (((**o).flags & kObjFlagSelected) && !((**o).flags & kObjFlagHidden))
            ++selected;
        o = obj::next(o);
    }
    // Packs in edit mode alone make no list.
    if (selected == 0) return nullptr;

    // A pack in edit mode keeps its flag, and so its entry, when the counts agree: the list has
    // room for those packs too, so that the end entry is never written past the handle.
    const long room = selected + packsInEdit + 1;
    // The handle starts zeroed, so the entry after the last one copied has object 0 and ends the
    // list.
    Handle list = NewHandleClear(Size(room * long(sizeof(SelListEntry))));
    if (!list) return nullptr;
    long n = 0;
    bool first = true;
    for (OBJ** o = getHeadObj(); o && n < room - 1; o = obj::next(o)) {
        // With two selected objects and one pack in edit, the pack loses its flag and two entries
        // result. With one of each, a flagged visible pack stays and is listed too, filling two of
        // the three places.
        if (listsPackInEdit(o) && packsInEdit != selected) (**o).flags &= ~kObjFlagSelected;
        if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden)) continue;
        SelListEntry e{};
        e.obj = obj::toId(o);
        e.frame = (**o).rect;
        e.viewFrame = (**o).viewRect;
        e.angle = (**o).rollAngle;
        std::memcpy(*list + n * long(sizeof(SelListEntry)), &e, sizeof e);
        // The first frame replaces the zero rectangle, which therefore never enters the union.
        if (first)
            *bounds = e.frame;
        else
            UnionRect(bounds, &e.frame, bounds);
        first = false;
        ++n;
    }
    *count = n;
    return list;
}

// Comparing instead of subtracting avoids overflow for keys far apart, such as 2000000000 and
// -2000000000.
int compareSelList(const void* a, const void* b) {
    SInt32 ka, kb;
    std::memcpy(&ka, static_cast<const char*>(a) + offsetof(SelListEntry, sortKey), 4);
    std::memcpy(&kb, static_cast<const char*>(b) + offsetof(SelListEntry, sortKey), 4);
    return (ka > kb) - (ka < kb);
}

} // namespace q7n::boardview
