/*
 * Changes the zoomed flag of objects and hides or shows them by it. changeAllAZoomUnZoomObj sets
 * the flag alone on six sides, while FlipZoomAtt also converts geometry, results and chip
 * parameters of the selected objects and can roll back. The hide and show calls share one pass
 * that marks what it hid, so that showing brings back only those objects, and leaves its count in
 * a global that the getters read.
 */
#include "editor/boardview/zoom_attribute.h"

#include <algorithm>

#include "camera/camera_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/chip_record.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/exten_buttons.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/run_results.h"
#include "inspection/view_placing.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

SInt32 gNumOfZoomObj = 0;
SInt32 gNumOfUnZoomObj = 0;

namespace q7n::boardview {

namespace {

constexpr UInt16 kFilterRenew = 0x80;

bool zoomAttr(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

bool flipSkipsKind(SInt16 k) {
    return k == kKindBC39 || k == kKindPACK || k == kKindSLBL || k == kKindFLXD || k == kKindEP;
}

} // namespace

void changeAllAZoomUnZoomObj() {
    // Does nothing unless Option is held and the caution is answered with 1; a zoom level of -1
    // also leaves the objects unchanged.
    if (!checkKey(kKeyMaskOption)) return;
    Str255 message{}, second{};
    toPascal("*Do change a zoom attribute of every frame?", message);
    if (doCaution2(message, second) != 1) return;
    const short z = getNowDZoom2();
    if (z == -1) return;
    SideScope scope(gSide);
    for (long side = 0; side < 6; ++side) {
        gSide = side;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if ((**o).kind == kKindBC39) continue;
            // Only the flag follows the current zoom level; frames keep their size, as ReSizeObj
            // is not called here.
            if (z == 1)
                (**o).flags |= kObjFlagZoomed;
            else
                (**o).flags &= ~kObjFlagZoomed;
        }
    }
}

int FlipZoomAtt() {
    clearUndo(nullptr);
    short last = -1;
    int count = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || (flags & kObjFlagHidden) || flipSkipsKind((**o).kind)) continue;
        // The copy comes before the first change: the rollback needs it, and changeChipParamZoom
        // below is handed it as the undo partner.
        if (!makeClone(o)) {
            // Every object flipped so far goes back to its copy: all or nothing.
            doUnDo();
            clearUndo(nullptr);
            return 0;
        }
        if (!zoomAttr(o)) {
            ReSizeObj(o, 1);
            (**o).flags |= kObjFlagZoomed;
            last = 1;
            if (!boardWorldIsLiveFrame()) {
                DZoom2(1);
                ::ShowZoomObjFrame(o);
            }
        } else {
            ReSizeObj(o, 0);
            (**o).flags &= ~kObjFlagZoomed;
            last = 0;
        }
        // The bit is added to the filter state, so the other bits survive.
        obj::set<UInt16>(o, kObjFilterState, UInt16(obj::get<UInt16>(o, kObjFilterState) | kFilterRenew));
        if (obj::get<UInt8>(o, kObjResultByte)) clearFinshInObj(o);
        disposePicHandle(o);
        q7n::boardview::extenButton(gMainWin, o, 3);
        if ((**o).kind == kKindCHIP) changeChipParamZoom(o, obj::undoPartner(o));
        ++count;
    }
    // Nothing flipped: the zoom level stays as it was.
    if (last != -1) DZoom2(static_cast<unsigned char>(last));
    return count;
}

void UnShowUnZoomZoomObj(unsigned char hide, unsigned char which) {
    if (which == 0) {
        // The count restarts on showing too, and only hiding adds to it, so it is 0 after a show.
        // A value of which other than 0 or 1 clears both counts, beeps and changes no object.
        gNumOfUnZoomObj = 0;
    } else if (which == 1) {
        gNumOfZoomObj = 0;
    } else {
        gNumOfUnZoomObj = gNumOfZoomObj = 0;
        sysbeep();
        return;
    }
    SInt32& counter = which ? gNumOfZoomObj : gNumOfUnZoomObj;
    SideScope scope(gSide);
    for (long side = kSideA; side <= kSideB; ++side) {
        gSide = side;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if (zoomAttr(o) != (which == 1)) continue;
            UInt32 f = (**o).flags;
            if (hide) {
                if ((**o).kind < 0 || (**o).kind > 31) continue;
                // An object that was already hidden loses the momentary mark, so a later show
                // leaves it hidden. It is counted all the same.
                if (f & kObjFlagHidden)
                    f &= ~kObjFlagHiddenForMoment;
                else
                    f |= kObjFlagHidden | kObjFlagHiddenForMoment;
                ++counter;
            } else if (f & kObjFlagHiddenForMoment) {
                // Only objects carrying the momentary mark reappear.
                f &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
            }
            (**o).flags = f;
        }
    }
}

int HideUnZoomObj(unsigned char hide) {
    UnShowUnZoomZoomObj(hide, 0);
    return int(gNumOfUnZoomObj);
}
int HideZoomObj(unsigned char hide) {
    UnShowUnZoomZoomObj(hide, 1);
    return int(gNumOfZoomObj);
}
int GetHidUnZoomObjs() {
    // Gives the count of the latest pass; the objects are not counted again.
    return int(gNumOfUnZoomObj);
}
int GetHidZoomObjs() {
    return int(gNumOfZoomObj);
}

} // namespace q7n::boardview
