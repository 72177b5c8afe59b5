#include "editor/boardview/obj_selection.h"

#include <cstdio>
#include <string>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_placing.h"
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

constexpr short kShapeNamesList = 138;
constexpr UInt16 kSelMemberAlone = 0x1;

bool listsPackInEdit(OBJ** o) {
    return (**o).kind == kKindPACK && ((**o).flags204 & kObjFlags204PackEdit);
}

// The shape name of the message line by kind; 0 adds nothing.
short shapeItem(SInt16 kind) {
    switch (kind) {
    case kKindRECT:
    case kKindICGAP:
    case kKindST05:
        return 3;
    case kKindOVAL:
        return 4;
    case kKindPOLY:
        return 5;
    case kKindRGN:
    case kKindSOLD:
        return 24;
    case kKindMarker1:
        return 1;
    case kKindMarker2:
        return 2;
    default:
        return 0;
    }
}

// The message line of a selected object. Clears the number of a stamp that no longer exists
// (unless the object stands for an NC point); false then.
bool showSelected(OBJ** obj, std::string& line) {
    char name[256]{};
    bool stampKept = true;
    const SInt16 stampNo = (**obj).stampNo;
    if (stampNo != 0) searchShapeName(stampNo, name);
    line = "[";
    line += name;
    line += "]";
    if (const short item = shapeItem((**obj).kind)) line += getCStrings(kShapeNamesList, item);
    if ((**obj).flags & kObjFlagSearchMargin182) {
        const UInt16 word = obj::get<UInt16>(obj, kObjFindMargins2);
        const unsigned char zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
        const Rect& f = (**obj).rect;
        const bool tall = (f.bottom - f.top) > (f.right - f.left);
        const long hi = word >> 8, lo = word & 0xFF;
        const long x = pixelToRealZoom(tall ? lo : hi, zoomed);
        const long y = pixelToRealZoom(tall ? hi : lo, zoomed);
        char xy[2 * kLengthTextSize + 8]{};
        getXYMeterStrZeorIsX(x, y, xy);
        line += " Shift limit ";
        line += xy;
        const SInt16 theta = obj::get<SInt16>(obj, kObjThetaValue);
        if (theta != 0) {
            char t[32];
            std::snprintf(t, sizeof t, " Theta=%0.1f", theta / 10.0);
            line += t;
        }
    }
    hooks::Hooks<model::ObjectEditHooks>::get().drawMsg(line);
    if (Button()) {
        if (boardWorldIsLiveFrame())
            DZoom2(((**obj).flags & kObjFlagZoomed) ? 1 : 0);
        else
            ::ShowZoomObjFrame(obj);
    }
    if (stampNo != 0 && getShapeObj2(stampNo) == nullptr && !((**obj).flags & kObjFlagPlacementPoint)) {
        (**obj).stampNo = 0;
        stampKept = false;
    }
    return stampKept;
}

void showTool() {
    std::string line;
    switch (gNowTool) {
    case 0:
        line = getCStrings(kShapeNamesList, 3);
        break;
    case 1:
        line = getCStrings(kShapeNamesList, 4);
        break;
    case 2:
        line = getCStrings(kShapeNamesList, 5);
        break;
    case 3:
        if (OBJ** stamp = getShapeObj(1)) {
            char name[256]{};
            searchShapeName((**stamp).stampNo, name);
            line = name;
        }
        break;
    default:
        break;
    }
    hooks::Hooks<model::ObjectEditHooks>::get().drawMsg(line);
}

} // namespace

OBJ** GetSelectObj() {
    return gSelObj;
}

void selObj(OBJ** obj) {
    gSelObj = nullptr;
    bool found = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        (**o).flags &= ~kObjFlagSelected;
        if (o == obj) found = true;
    }
    if (obj && found) {
        (**obj).flags |= kObjFlagSelected;
        gSelObj = obj;
        gSelPicNum = 0;
        if ((**obj).groupNo != 0 && !((**obj).groupFlags & kSelMemberAlone)) {
            OBJ** first = nullptr;
            OBJ** last = nullptr;
            if (GetGroupObj(obj, &first, &last) > 0)
                for (OBJ** m = first; m; m = obj::next(m)) {
                    (**m).flags |= kObjFlagSelected;
                    if (m == last) break;
                }
        }
    }
    OBJ** sel = gSelObj;
    OBJ** toPalette = sel;
    if (sel) {
        std::string line;
        if (!showSelected(sel, line)) toPalette = nullptr;
    } else {
        showTool();
    }
    sendStampPaletteObj(toPalette);
    ::disposeExpHandleGroup(sel);
}

void selOneObj(OBJ** obj) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).flags &= ~kObjFlagSelected;
    if (obj) (**obj).flags |= kObjFlagSelected;
    if (obj != gSelObj) selObj(obj);
}

void resetSelObj() {
    if (!gSelObj) return;
    selObj(nullptr);
    hooks::Hooks<model::ObjectEditHooks>::get().updateDropFrame(true);
}

void setSelObjActive() {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        (**o).refCon = 0;
        (**o).flags &= ~kObjFlagActiveCell;
        if (o == gSelObj || ((**o).flags & kObjFlagSelected)) (**o).flags |= kObjFlagActiveCell;
    }
}

void getXYMeterStrZeorIsX(long x, long y, char* out) {
    char xs[kLengthTextSize]{}, ys[kLengthTextSize]{};
    if (x != 0 && y != 0) {
        getXYMeterStr(x, y, out);
    } else if (x != 0) {
        std::snprintf(out, kLengthTextSize + 4, "X=%s", robLong2Str(xs, SInt32(x)));
    } else {
        std::snprintf(out, kLengthTextSize + 4, "Y=%s", robLong2Str(ys, SInt32(y)));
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
    if (selected == 0) return nullptr;

    // A pack in edit mode keeps its flag, and so its entry, when the counts agree: the list has
    // room for those packs too, so that the end entry is never written past the handle.
    const long room = selected + packsInEdit + 1;
    Handle list = NewHandleClear(Size(room * long(sizeof(SelListEntry))));
    if (!list) return nullptr;
    long n = 0;
    bool first = true;
    for (OBJ** o = getHeadObj(); o && n < room - 1; o = obj::next(o)) {
        if (listsPackInEdit(o) && packsInEdit != selected) (**o).flags &= ~kObjFlagSelected;
        if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden)) continue;
        SelListEntry e{};
        e.obj = obj::toId(o);
        e.frame = (**o).rect;
        e.viewFrame = (**o).viewRect;
        e.angle = (**o).rollAngle;
        std::memcpy(*list + n * long(sizeof(SelListEntry)), &e, sizeof e);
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

int compareSelList(const void* a, const void* b) {
    SInt32 ka, kb;
    std::memcpy(&ka, static_cast<const char*>(a) + offsetof(SelListEntry, sortKey), 4);
    std::memcpy(&kb, static_cast<const char*>(b) + offsetof(SelListEntry, sortKey), 4);
    return (ka > kb) - (ka < kb);
}

} // namespace q7n::boardview
