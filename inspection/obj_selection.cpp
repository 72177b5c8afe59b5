/*
 * Carries a selection through from start to end: the old selected flags are wiped, the new object
 * is looked up in the current list, its group is flagged with it, and the message line and the
 * stamp palette are told. selObj drives the steps; showSelected or showTool builds the text, and
 * the answer of showSelected decides whether the palette gets the object or null. The length
 * formatters serve the shift limit part of that text.
 */
#include "inspection/obj_selection.h"

#include <cstdio>
#include <string>

#include "camera/digital_zoom.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_placing.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/input_state.h"

SInt16 gSelPicNum = 0;

namespace q7n::inspection {

namespace {

constexpr short kShapeNamesList = 138;
constexpr UInt16 kSelMemberAlone = 0x1;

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
    // An object without a stamp number keeps the empty name, so its line starts with "[]".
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
        // The high byte belongs to the object's longer side, the low byte to the shorter one. With
        // 0x0A04 a wide object takes x from 10 and y from 4, a tall one x from 4 and y from 10; a
        // square counts as wide.
        const long hi = word >> 8, lo = word & 0xFF;
        const long x = camera::pixelToRealZoom(tall ? lo : hi, zoomed);
        const long y = camera::pixelToRealZoom(tall ? hi : lo, zoomed);
        char xy[2 * kLengthTextSize + 8]{};
        getXYMeterStrZeorIsX(x, y, xy);
        line += " Shift limit ";
        line += xy;
        const SInt16 theta = obj::get<SInt16>(obj, kObjThetaValue);
        // The value is held in tenths: 15 prints as 1.5, and 0 adds nothing to the line.
        if (theta != 0) {
            char t[32];
            std::snprintf(t, sizeof t, " Theta=%0.1f", theta / 10.0);
            line += t;
        }
    }
    q7n::model::boardDisplay::drawMsg(line);
    if (Button()) {
        if (boardWorldIsLiveFrame())
            camera::DZoom2(((**obj).flags & kObjFlagZoomed) ? 1 : 0);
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
    q7n::model::boardDisplay::drawMsg(line);
}

} // namespace

OBJ** GetSelectObj() {
    return gSelObj;
}

void selObj(OBJ** obj) {
    gSelObj = nullptr;
    bool found = false;
    // The walk compares handles without reading through obj, so an obj that is not in the current
    // list is not touched and ends as no selection, with the old flags cleared all the same.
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
            // gSelObj stays the one object asked for; the other members of the group merely carry
            // the flag.
            if (GetGroupObj(obj, &first, &last) > 0)
                for (OBJ** m = first; m; m = obj::next(m)) {
                    (**m).flags |= kObjFlagSelected;
                    // The list runs on past the group, so the walk has to end at the group's last
                    // member.
                    if (m == last) break;
                }
        }
    }
    OBJ** sel = gSelObj;
    OBJ** toPalette = sel;
    if (sel) {
        std::string line;
        // When the stamp number was just cleared the palette gets null, while the object itself
        // stays selected.
        if (!showSelected(sel, line)) toPalette = nullptr;
    } else {
        showTool();
    }
    sendStampPaletteObj(toPalette);
    ::disposeExpHandleGroup(sel);
}

void getXYMeterStr(long x, long y, char* out) {
    char xs[kLengthTextSize]{}, ys[kLengthTextSize]{};
    robLong2Str(xs, SInt32(x));
    robLong2Str(ys, SInt32(y));
    // out must have room for this bound, the same size showSelected gives its own buffer.
    std::snprintf(out, 2 * kLengthTextSize + 8, "X=%s,Y=%s", xs, ys);
}

void getXYMeterStrZeorIsX(long x, long y, char* out) {
    char xs[kLengthTextSize]{}, ys[kLengthTextSize]{};
    // A length is left out only when it is exactly 0: (0, 500) gives the Y part alone, and a
    // negative length is still shown.
    if (x != 0 && y != 0) {
        getXYMeterStr(x, y, out);
    } else if (x != 0) {
        std::snprintf(out, kLengthTextSize + 4, "X=%s", robLong2Str(xs, SInt32(x)));
    } else {
        std::snprintf(out, kLengthTextSize + 4, "Y=%s", robLong2Str(ys, SInt32(y)));
    }
}

} // namespace q7n::inspection
