// Keyboard moves, printing and small object operations.
#include "editor/boardview/key_moves.h"

#include "camera/z_focus.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/view_hooks.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/review_port.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/service_tools_port.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/turns/pict_marks_impl.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "review/review_windows.h"

namespace q7n::boardview {

namespace {

// Texts of list 128 and cautions of list 129.
constexpr short kSideCheckErrors = 128, kSideCheckCautions = 129;
// The first two numbers are read from the error list, the third from the caution list.
constexpr short kMarkerNoSideCheck = 21, kSideCheckExists = 22, kBlockMemberSideCheck = 35;
// Byte 39 of an extended version-2 picture header: bit 0 marks an NG picture.
constexpr long kPictNGByte = 39;
constexpr UInt8 kPictNGMark = 0x1;

// Where an arrow-key move may take an object: the TV frame less 3 pixels while the board image is
// the live frame, else the picture world the object is judged in.
Rect moveLimit(OBJ** obj) {
    Rect limit{};
    // A missing board image is treated like the live frame, so the port of a null world is never
    // read.
    if (gWorld == gVDWorld || !gWorld) {
        limit = currentTvRect();
        InsetRect(&limit, 3, 3);
        return limit;
    }
    // Zoomed objects are judged in the live view world even while another picture is shown,
    // provided that world exists.
    GWorldPtr world = ((**obj).flags & kObjFlagZoomed) && gVDWorld ? gVDWorld : gWorld;
    GetPortBounds(world, &limit);
    return limit;
}

// Moves by one pixel. Any other key leaves the frame as it is, but the caller still passes the
// object through the limit test and reNewObjRect.
void stepByArrow(Rect* r, char key) {
    switch (key) {
    case kArrowLeft:
        OffsetRect(r, -1, 0);
        break;
    case kArrowRight:
        OffsetRect(r, 1, 0);
        break;
    case kArrowUp:
        OffsetRect(r, 0, -1);
        break;
    case kArrowDown:
        OffsetRect(r, 0, 1);
        break;
    default:
        break;
    }
}

// For other kinds with a mask region, a change of frame leaves the region where it was.
bool followsFrameWithMask(SInt16 kind) {
    return kind == kKindRGN || kind == kKindSOLD || kind == kKindSCRA || kind == kKindThroughHole;
}

// Hidden objects do not count, and obj itself is skipped so that it cannot block its own change.
bool otherVisibleSideCheck(OBJ** obj, SInt16 sideCheckKind) {
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if (o != obj && !((**o).flags & kObjFlagHidden) && (**o).kind == sideCheckKind) return true;
    return false;
}

} // namespace

// Each selected object is tested and moved by itself: one stopped at the edge stays put while the
// others still move, so their spacing can change. False means at least one was held back; with
// nothing selected the result is true.
Boolean moveRectMinimalPichByArrowKey(char key) {
    Boolean all = true;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        // Both bits are masked but only the selected one may be set, which leaves out hidden
        // objects in the same test.
        if (((**o).flags & (kObjFlagSelected | kObjFlagHidden)) != kObjFlagSelected) continue;
        Rect moved = (**o).rect;
        stepByArrow(&moved, key);
        Rect tested = moved;
        // The limit applies to the box around the turned frame, while the frame stored afterwards
        // is the unturned one. Hence the separate copy.
        if (isTurnedObject(o)) FrameRectAngleRect(&tested, SInt16(-(**o).rollAngle));
        const Rect limit = moveLimit(o);
        if (!RectInRect(&tested, &limit)) {
            all = false;
            continue;
        }
        reNewObjRect(o, &moved);
    }
    return all;
}

void reNewObjRect(OBJ** obj, Rect* frame) {
    if (!obj || !*obj || !frame) return;
    // The old frame is needed to map the shape, so it is taken before the object's frame is
    // overwritten.
    Rect old = (**obj).rect;
    Rect now = *frame;
    PolyHandle poly = obj::poly(obj);
    RgnHandle mask = obj::maskRgn(obj);
    if (poly) {
        myMapPoly(poly, &old, &now);
    } else if (mask && followsFrameWithMask((**obj).kind)) {
        myMapRgn(mask, &old, &now);
    }
    (**obj).rect = now;
    // The stored real centre belonged to the old frame and would be wrong after the move.
    obj::set<SInt32>(obj, kObjRealCentreX, 0);
    obj::set<SInt32>(obj, kObjRealCentreY, 0);
    ++upeddata;
}

void doPrint(WindowRef window, unsigned char flag) {
    // Read once, so that the second swap matches the first even if the overlay window's state
    // changes during printing.
    const bool overlay = review::gOpenedOverLayWinQ7N;
    if (overlay) viewHooks().swapFlags();
    const SInt32 mode = prefs::read<SInt32>(kPrefPrintMode);
    if (mode == 0) {
        viewHooks().doPrintMain(window, kPrintNGShapes, flag);
    } else if (mode == 1) {
        viewHooks().doPrintMain(window, kPrintGlovalView, flag);
    } else {
        // Any mode other than 0 and 1 goes to the roll printer, which receives the mode itself;
        // flag is not passed on.
        inspection::serviceToolsPort().doPrintToRollPaper(window, 1, mode, gSide, nullptr);
    }
    if (overlay) viewHooks().swapFlags();
}

// All refusals, including the user's answer for a block member, come before the first change, so a
// false result leaves the object's fields as they were.
Boolean changeToSideCheck(OBJ** obj) {
    // Only the two board sides have a side check; any other list would get a foreign kind.
    if (!obj || !*obj || (gSide != kSideA && gSide != kSideB)) return false;
    if (BookingZfocusSta2(obj, 1, 4, 0, "side check stamp can't be put") == 0) return false;
    if ((**obj).kind < 0) {
        doError(kSideCheckErrors, kMarkerNoSideCheck);
        return false;
    }
    // Each side has its own side-check kind, derived from gSide; the guard at the top keeps the
    // sum to those two.
    const auto sideCheckKind = SInt16(kKindIcon133 + gSide);
    if (otherVisibleSideCheck(obj, sideCheckKind)) {
        doError(kSideCheckErrors, kSideCheckExists);
        return false;
    }
    if ((**obj).blockNo != 0) {
        if (doCaution(kSideCheckCautions, kBlockMemberSideCheck) != 1) return false;
        (**obj).blockNo = 0;
    }
    (**obj).kind = sideCheckKind;
    (**obj).stampNo = 0;
    (**obj).rollAngle = 0;
    (**obj).rollRectFlag = 0;
    (**obj).gainSet = 0;
    (**obj).searchMargins2 = 0;
    (**obj).flags &= ~kObjFlagSearchMargin182;
    rejectNGPicture(obj);
    disposePolyHandle(obj);
    disposeMaskHandle(obj);
    // Runs after blockNo has been cleared, so the blocks are arranged without this object.
    arrangeBlock();
    return true;
}

void rejectNGPicture(OBJ** obj) {
    if (!obj || !*obj) return;
    for (short i = 0; i < (**obj).picNum; ++i) {
        // picNum may exceed the slots held in the record. Pictures beyond the capacity, and empty
        // slots, are looked up through get_copyobjPic.
        PicHandle pic = i < obj::picSlotCapacity(obj) ? obj::picSlot(obj, i) : nullptr;
        if (!pic) pic = get_copyobjPic(obj, i);
        // Only an extended header has the mark byte; in any other picture, byte 39 would be
        // different data.
        if (!turns::pictExtendedHeader(pic)) continue;
        reinterpret_cast<UInt8*>(*pic)[kPictNGByte] &= UInt8(~kPictNGMark);
    }
}

short getNowScreenBlockNo() {
    return gNowScreenTrue ? gNowBlockNo : short(0);
}

// Until this has run, both hooks keep whatever they held before. The print mode is narrowed to one
// byte on the way, so only 0 to 255 arrive unchanged.
void registerKeyMoves() {
    inspection::endOfBoardHooks().doPrint = [](WindowRef window, short mode) {
        doPrint(window, UInt8(mode));
    };
    model::dupHooks().nowScreenBlockNo = [] { return getNowScreenBlockNo(); };
}

} // namespace q7n::boardview
