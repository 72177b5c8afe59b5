// Applying a finished drag to the selected objects.
//
// Order of one edit: the undo copy of an object is made before its frame changes, so that a
// failed copy can undo the whole step; pictures are taken only after the frame, mask and polygon
// agree again. A cancel or a failed capture ends the loop, and the objects already handled keep
// their change.
#include "editor/boardview/drag_apply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/live_hooks.h"
#include "checks/chip/chip_record.h"
#include "checks/chip/ic_check.h"
#include "checks/learndiff/hist_object.h"
#include "checks/matching/adjust_pos.h"
#include "checks/stampkinds/bump_area.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "imaging/fill/image_regions.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/view_placing.h"
#include "machine/calibration_port.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/qd/marks.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {

namespace {

// Turns a finished drag into changes of the selected objects or into moved copies of them.
// applyObjDrag is the entry: it turns away a drag that failed or left the area, starts a fresh
// undo step and hands over to applyCopyBranch or applyEditBranch. The edit walks the object list
// and takes the visible selected objects through undo copy, new frame or margins, move point, mask
// and polygon, and picture, with helpers for the kinds that differ. Both branches share the
// selection flags, gSelObj and a temporary calibration that is set before a capture and reset
// after the loop.
constexpr UInt32 kApplyLimitsEdited = 0x1000;  // flags bit 12
constexpr UInt32 kApplyFindAreaSet = 0x2000;   // flags bit 13
constexpr UInt32 kApplyColourPickUp = 0x200;   // flags bit 9
constexpr UInt32 kApplySecondArea = 0x1000000; // flags bit 24
constexpr UInt16 kStateFrameChanged = 0x1, kStateLimits = 0x2, kStatePictures = 0x8;
constexpr UInt16 kApplyPackTempChild = 0x80; // +204 bit 7
constexpr short kInclusionCaution = 23;      // list 129: unlock the stamp's pictures

Rect applyTvRect() {
    return ::tvRect;
}

bool applyUsesStampPics(OBJ** o) {
    return ((**o).flags & kObjFlagStampPicLocked) != 0;
}

// True when the frame is stored unturned and drawn turned about its centre. Objects with
// rollRectFlag keep their rectangle in rect2 instead, and an LBADM's angle does not turn its frame
// here.
bool applyTurnedFrame(OBJ** o) {
    return (**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM;
}

// p turned about c by −angle degrees (the inverse of the drawn turn), truncated.
Point applyUnturned(Point p, DoublePoint c, int angle) {
    return turnPointAbout(p, c, -angle);
}

// Cuts from the last picture down, so the indices of those still to go stay valid. The loop ends
// because cutPicHandle lowers picNum.
void applyDropPictures(OBJ** o) {
    while ((**o).picNum > 0) cutPicHandle(o, SInt16((**o).picNum - 1));
}

// An object that shows locked stamp pictures and already has some keeps the current calibration;
// the others need their own before doCapture. The callers reset it afterwards.
void applyCalibrationFor(OBJ** o) {
    if ((**o).picNum == 0 || !applyUsesStampPics(o))
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(o);
}

// Runs the drag backwards: with the press at v 100, the end at v 130 and the bounds now at top
// 230, the outline goes back to top 200.
void applySlideBack(const ObjDrag& drag) {
    Rect b = drag.bounds;
    const Point from{b.top, b.left};
    const Point to{SInt16(b.top + drag.press.v - drag.end.v), SInt16(b.left + drag.press.h - drag.end.h)};
    rePositionDraw(from, to, &b);
}

// The copy of the handle polygon as the object's new polygon.
void applyGivePolygon(OBJ** o, PolyHandle edited) {
    // The bytes are copied, so the handle polygon stays with its owner and the object has a
    // polygon of its own. If memory runs out, the object keeps the polygon it had, or none.
    if (!edited) return;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(edited));
    PolyHandle own = obj::poly(o);
    if (!own) {
        own = reinterpret_cast<PolyHandle>(NewHandle(size));
        if (!own) return;
        (**o).poly = obj::toId(own);
    } else {
        SetHandleSize(reinterpret_cast<Handle>(own), size);
        // SetHandleSize gives no result here, so the size is read back; copying into a handle that
        // did not grow would write past its end.
        if (GetHandleSize(reinterpret_cast<Handle>(own)) != size) return;
    }
    BlockMoveData(*edited, *own, size);
}

// The vertex farthest from the dragged one (the first such in polygon order).
short applyFarthestVertex(PolyHandle p, short from) {
    // A polygon record is a 2-byte size and an 8-byte box followed by 4 bytes a point, so polySize
    // 26 means four vertices. An index outside the polygon gives vertex 0.
    const long n = ((**p).polySize - 10) / 4;
    if (from < 0 || from >= n) return 0;
    const Point a = (**p).polyPoints[from];
    long best = -1;
    short at = 0;
    for (long i = 0; i < n; ++i) {
        const Point q = (**p).polyPoints[i];
        // Squared distances are enough for comparing, and the strict comparison below keeps the
        // first of equally distant vertices.
        const long d = long(q.h - a.h) * (q.h - a.h) + long(q.v - a.v) * (q.v - a.v);
        if (d > best) {
            best = d;
            at = short(i);
        }
    }
    return at;
}

// The chip caution "Frame size changed. Update?": 1 Update, 2 cancel, 3 Update and Initialize.
short applyAskChipUpdate() {
    Str255 m{}, a{}, b{}, c{};
    GetPStringsByKey("Frame size changed. Update?", m);
    GetPStringsByKey("Update", a);
    GetPStringsByKey("cancel", b);
    GetPStringsByKey("Update and Initialize", c);
    return CautionX(m, a, b, c);
}

void applyLogResize(OBJ** o) {
    std::string line = "[Resize] z:" + std::to_string((**o).stampNo) + " type:" + std::to_string((**o).kind) +
                       " flag:" + std::to_string((**o).flags) + " sflag2:" + std::to_string((**o).flags204) +
                       " size:" + std::to_string(GetHandleSize(reinterpret_cast<Handle>(o))) +
                       " num:" + std::to_string((**o).picNum);
    for (short i = 0; i < (**o).picNum; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%x",
                      unsigned(obj::get<UInt32>(o, kObjPicSlots + 4 * std::size_t(i))));
        line += hex;
    }
    DebugPrintfWithTime("%s", line.c_str());
}

// The margins of a corner drag by d with the rotated-rectangle switch on: half the growth of the
// expanded rectangle over the second rectangle on each axis, 0 to 255.
Point applyRolledMargins(const Rect& expanded, const Rect& second) {
    // A rectangle that shrank gives 0 rather than a negative margin, and the cap of 255 lets each
    // margin fit one byte of the margin word. Growing from 100 to 120 gives 10.
    auto half = [](long grow) { return SInt16(std::clamp(grow / 2, 0L, 255L)); };
    return Point{half(long(expanded.bottom - expanded.top) - (second.bottom - second.top)),
                 half(long(expanded.right - expanded.left) - (second.right - second.left))};
}

// Find area (part 4) and second search area (part 19) of one object.
void applyMargins(OBJ** o, const ObjDrag& drag, Point d) {
    const SInt16 kind = (**o).kind;
    // These two kinds take no search margins, so the drag leaves them unchanged.
    if (kind == kKindPACK || kind == kKindEP) return;
    const bool barcode = isBarcodeObject(o);
    UInt16 find = 0, second = 0;
    // An object without a rolled rectangle takes its margins straight from the drag delta; one
    // with it takes them from how far the dragged bounds outgrow rect2, whatever the delta was.
    if ((**o).rollRectFlag == 0) {
        find = findAreaWord(d, barcode);
        second = secondAreaWord(d, barcode, (**o).rect);
    } else {
        const Point m = applyRolledMargins(drag.bounds, (**o).rect2);
        find = UInt16(m.h + 256 * m.v);
        const Rect& r2 = (**o).rect2;
        second =
            (r2.right - r2.left) > (r2.bottom - r2.top) ? UInt16(m.h + 256 * m.v) : UInt16(m.v + 256 * m.h);
    }
    UInt32& flags = (**o).flags;
    // With the colour pick-up bit set there is one area only: the find margins are stored
    // whichever of the two parts was dragged, and the second area is emptied.
    if (flags & kApplyColourPickUp) {
        (**o).searchMargins2 = 0;
        (**o).searchMargins = find;
        // Bit 13 follows the margins: set for a non-zero word, cleared for zero, so the flag and
        // the stored word agree.
        flags = find ? (flags | kApplyFindAreaSet) : (flags & ~kApplyFindAreaSet);
        (**o).changeBits |= kStateLimits;
        return;
    }
    if (drag.part == kPartFindArea) {
        // A chip part keeps its second margins and its theta limit when its find area changes;
        // other kinds lose both.
        if (kind != kKindCHIP) {
            (**o).searchMargins2 = 0;
            obj::set<SInt16>(o, kObjThetaLimit, 0);
        }
        flags &= ~kApplySecondArea;
        (**o).searchMargins = find;
        flags |= kApplyLimitsEdited;
        flags = find ? (flags | kApplyFindAreaSet) : (flags & ~kApplyFindAreaSet);
        (**o).changeBits |= kStateLimits;
        // Negative kinds are markers; their matching type is brought into line with the new find
        // area.
        if (kind < 0) doChangeMarkerMacthType(o);
        if (kind == kKindCELLA) {
            // A cell aid stores one margin, the mean of the two bytes, in its own field and keeps
            // the general margin word at zero. Margins of 10 and 20 give 15.
            obj::set<UInt8>(o, kObjCellAidFilletArea, UInt8(((find & 0xFF) + (find >> 8)) / 2));
            (**o).searchMargins = 0;
        }
        return;
    }
    // The second search area.
    if (second != 0) {
        (**o).searchMargins = 0;
        (**o).searchMargins2 = second;
        flags |= kApplyLimitsEdited | kApplySecondArea;
        flags &= ~kApplyFindAreaSet;
    } else {
        (**o).searchMargins = 0;
        (**o).searchMargins2 = 0;
        // A second area dragged down to nothing removes both areas and the theta limit, but still
        // counts as an edit of the limits.
        flags &= ~(kApplyFindAreaSet | kApplySecondArea);
        flags |= kApplyLimitsEdited;
        obj::set<SInt16>(o, kObjThetaLimit, 0);
    }
    (**o).changeBits |= kStateLimits;
}

// The move point of an edited object: the stored field shown, else the stage (fitted through the
// position aid).
void applyTakeMovePoint(OBJ** o) {
    // While a stored field is shown the stage may stand elsewhere, so the object takes the
    // position of that field.
    if (gNowScreenTrue) {
        SetMovePoint(o, gNowScreenPoint.h, gNowScreenPoint.v);
        return;
    }
    const LongPoint p = stageBoardPoint();
    SetMovePoint(o, p.h, p.v);
}

// Outcome of the per-kind follow-up of a resize.
enum class Follow { kGoOn, kReturnTrue };

// An enlarged bad mark around its old frame may become an inclusion frame.
void applyInclusionFrame(OBJ** o, const Rect& oldF, Rect* F, short part, Point end) {
    // Only a new frame that contains the whole old one can be an inclusion frame; equal edges
    // count as inside. Otherwise the mark becomes an ordinary bad mark with an empty rect2.
    const bool inside =
        oldF.top >= F->top && oldF.left >= F->left && oldF.bottom <= F->bottom && oldF.right <= F->right;
    if (!inside) {
        (**o).kind = kKindBADM;
        (**o).rect2 = Rect{};
        return;
    }
    // The new frame shaded while the operator answers.
    drawNewObjectsHooks().drawGrayRect_tvRect(1, *F);
    const SInt32 item = editorDispatchPort().doPopUpMenu_cocoa(
        "Is this an inclusion frame?;  and frame which has an angle?", 0);
    drawNewObjectsHooks().drawGrayRect_tvRect(0, *F);
    // Any other answer leaves kind, angle and rect2 alone, and the object simply keeps the
    // enlarged frame.
    if (item != 1 && item != 2) return;
    (**o).rollAngle = 0;
    if (item == 2) (**o).rollAngle = SInt16(editorDispatchPort().InPutNumber(0, end));
    // rect2 holds the inclusion frame as offsets from the centre of the old frame. With that
    // centre at (100, 100), a new frame from top 80, left 70 to bottom 140, right 150 is stored as
    // -20, -30, 40, 50.
    const DoublePoint c = fRect2Center(&oldF);
    const Rect before = (**o).rect2;
    Rect off{SInt16(F->top - SInt16(c.v)), SInt16(F->left - SInt16(c.h)), SInt16(F->bottom - SInt16(c.v)),
             SInt16(F->right - SInt16(c.h))};
    // The corner that was not dragged keeps its offsets when they were set.
    if (part == 2) {
        // Zero stands for an offset that was not set yet, so only non-zero values of the old rect2
        // are carried over.
        if (before.top != 0) off.top = before.top;
        if (before.left != 0) off.left = before.left;
    } else {
        if (before.bottom != 0) off.bottom = before.bottom;
        if (before.right != 0) off.right = before.right;
    }
    (**o).rect2 = off;
    const bool wasInclusion = (**o).kind == kKindLBADM;
    (**o).kind = kKindLBADM;
    // The blocks are arranged again only when the kind really changes, not when an existing
    // inclusion frame is resized. The object's own frame then returns to the old one, since the
    // enlargement now lives in rect2.
    if (!wasInclusion) arrangeBlock();
    *F = oldF;
}

// A cell aid's position-adjustment list measured again where the edited frame now lies, on the
// world of its zoom attribute, keeping the list's flags; then fine-tuned by its picture.
void applyRenewCellAid(OBJ** o) {
    UniObj** att = getUniversalHandle(o, kCellAid2TypeUniversal);
    // The list's id sits inside the attribute, so an attribute too short to hold it is left alone,
    // as is one without a list.
    if (!att || GetHandleSize(reinterpret_cast<Handle>(att)) < long(uni::kCellAidList + 4)) return;
    AdjustPosList** list = cellaid::attachedList(o);
    if (!list) return;
    GWorldPtr world = ((**o).flags & kObjFlagZoomed) && gVDWorld ? gVDWorld : gWorld;
    if (!world) return;
    UInt32 flags = 0;
    // The flags are saved before the new measurement because the fresh list does not take them
    // over by itself; they are written back into it below.
    std::memcpy(&flags, reinterpret_cast<const char*>(*list) + adjust::kListAidFlags, sizeof flags);
    AdjustPosList** fresh =
        GetAdjustPosOffset(world, list, gCellAid2Inset, (**o).moveX, (**o).moveY, 0, false);
    if (fresh) std::memcpy(reinterpret_cast<char*>(*fresh) + adjust::kListAidFlags, &flags, sizeof flags);
    // A failed measurement stores id 0, so the attribute then refers to no list.
    const UInt32 id = fresh ? HandleToId(reinterpret_cast<Handle>(fresh)) : 0;
    att = getUniversalHandle(o, kCellAid2TypeUniversal);
    if (att) std::memcpy(reinterpret_cast<char*>(*att) + uni::kCellAidList, &id, sizeof id);
    CellAidFineTuningByCellAidPic(o, world);
}

// The new picture of an edited object; false when the capture failed.
bool applyRetake(OBJ** o, const ObjDrag& drag, const Rect& oldF, bool stampFlagCleared) {
    // Runs after the caller has cleared the lock of a resized stamp object, so its old pictures go
    // too. Pictures that are still locked stay, and doCapture finds them in place.
    if (!applyUsesStampPics(o)) applyDropPictures(o);
    const short part = drag.part;
    if (part == 2 || part == 5 || part == 6 || part == 1004) updateBadMarkingOffset(o, &oldF);
    // Must come after the dropping above: an object without pictures gets its own calibration even
    // when it uses stamp pictures.
    applyCalibrationFor(o);
    if (!doCapture(noPreviewWindow(), o)) return false;
    if (!applyUsesStampPics(o) && o == gSelObj && (**o).picNum > 0)
        DrawPreviewPictureSlider(o, (**o).picNum - 1);
    // The lock comes back only after the capture, since dropping the old pictures depends on it
    // being off.
    if (stampFlagCleared) (**o).flags |= kObjFlagStampPicLocked;
    setModifyDay(o);
    if ((**o).kind == kKindCELLA) applyRenewCellAid(o);
    if ((**o).kind == kKind3DCA) editorDispatchPort().SreteoMatchingCellAid_CheckImageLevel(o);
    return true;
}

// The chip part's own resize; kReturnTrue ends the step.
Follow applyChipResized(OBJ** o, const Rect& F, short answer, bool* ok) {
    (**o).rect = F;
    // The new frame is already stored at this point, so the capture works on the resized part.
    applyDropPictures(o);
    hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(o);
    if (!doCapture(gMainWin, o)) {
        *ok = false;
        return Follow::kReturnTrue;
    }
    (**o).flags |= kObjFlagStampPicLocked;
    setModifyDay(o);
    if ((**o).picNum > 0) DrawPreviewPictureSlider(o, (**o).picNum - 1);
    // Answer 0 means the part had no locked stamp pictures and nothing was asked; the caller then
    // goes on with the common steps, which take the picture again.
    if (answer != 1 && answer != 3) return Follow::kGoOn;
    // The undo partner is the copy makeClone made before the resize, so the chip parameters can be
    // fitted from the old frame to the new one.
    OBJ** before = obj::fromId<OBJ>((**o).undoPartner);
    if (before) repositionChipParam(o, before);
    // Update passes the resized part on to its stamp and renews the objects that use this stamp,
    // so they do not keep the old size.
    if (OBJ** stamp = getShapeObj2((**o).stampNo)) {
        copyObjToShape(o, stamp);
        FitOhToStamp(o, stamp, 1, 0, 1);
        ReNewSymbolObjStamp(stamp, 1, (**stamp).rollFlag);
    }
    // Cancelling the chip window takes back the whole step, and the emptied undo leaves nothing
    // half done to return to.
    if (answer == 3 && editorDispatchPort().Open_ChipParts_Win(o) == kEditorCancelled) {
        doUnDo();
        clearUndo(nullptr);
    }
    if (OBJ** now = gSelObj ? gSelObj : o) {
        (**now).changeBits &= ~(kStateFrameChanged | kStatePictures);
        (**now).flags |= kObjFlagStampPicLocked;
    }
    // kReturnTrue makes the caller leave without its closing steps, so the calibration reset and
    // the preview are done here.
    machine::calibrationPort().ResetTempCalibrate();
    filterTestHooks().preViewPic(gSelObj, 0);
    return Follow::kReturnTrue;
}

Boolean applyEditBranch(const ObjDrag& drag, Point* pt) {
    OBJ** hit = drag.obj;
    const short part = drag.part;
    const bool resize = part == 2 || part == 1004;
    const bool command = checkKey(kKeyMaskCommand) != 0;
    const UInt32 goldWord = prefs::read<UInt32>(kPrefStampOptions);
    bool gold = (goldWord & kPrefAutoGoldStampBit) != 0;
    // A chip part is resized only alone.
    if (resize)
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            // The others drop out of the selection when a chip part is dragged; when something
            // else is dragged, the chip parts drop out. The loop below then never sees a chip part
            // together with another object.
            const bool chip = (**o).kind == kKindCHIP;
            if (o != hit && ((**hit).kind == kKindCHIP || chip)) (**o).flags &= ~kObjFlagSelected;
        }
    // Null when no polygon was dragged; the null test then chooses between the plain rectangle and
    // the polygon path all through the loop.
    PolyHandle edited = drag.polygon ? handlePolygon() : nullptr;
    short answer = 0;
    bool asked = false;
    long counted = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden)) continue;
        obj::set<SInt32>(o, kObjRealCentreX, 0);
        obj::set<SInt32>(o, kObjRealCentreY, 0);
        bool stampFlagCleared = false;
        const bool chip = (**o).kind == kKindCHIP;
        if (resize && applyUsesStampPics(o)) {
            // The question comes up once, at the first locked object, and its answer holds for the
            // rest of the selection.
            if (!asked) {
                asked = true;
                answer = chip ? applyAskChipUpdate() : (doCaution(129, kInclusionCaution) == 1 ? 1 : 2);
            }
            // A chip part stops on 2 only, the others go on with 1 only. The break still reaches
            // the closing steps below, so objects already resized are finished properly.
            if (answer == 2 || (!chip && answer != 1)) break;
            gIsTempSizeChange = 1;
            applyLogResize(o);
            (**o).changeBits |= kStatePictures;
            (**o).flags &= ~kObjFlagStampPicLocked;
            stampFlagCleared = true;
        }
        // The undo copy must exist before the frame changes. Without it the objects already
        // handled are put back as well, so the step happens whole or not at all.
        if (!makeClone(o)) {
            doUnDo();
            clearUndo(nullptr);
            return true;
        }
        const Rect oldF = (**o).rect;
        Rect F = oldF;
        const Point d = dragDelta(o, drag.press, drag.end);
        bool bumpResized = false;
        if (resize) {
            if (!edited) {
                F = resizedFrame(F, part, d);
                // The drawn turn goes about the frame's centre, and a resize moves that centre, so
                // the fixed corner would wander on the screen without this correction.
                if (applyTurnedFrame(o)) {
                    // The corner that was not dragged keeps its place on the screen.
                    const Point keep =
                        part == 2 ? Point{oldF.top, oldF.left} : Point{oldF.bottom, oldF.right};
                    const Point keepNew = part == 2 ? Point{F.top, F.left} : Point{F.bottom, F.right};
                    const Point a = applyUnturned(keep, fRect2Center(&oldF), (**o).rollAngle);
                    const Point b = applyUnturned(keepNew, fRect2Center(&F), (**o).rollAngle);
                    // A frame 20 wide and 10 high at 0, 0, turned by 180 degrees and widened to
                    // 30: the kept corner appears at h 20 before and h 30 after, so the frame
                    // moves 10 to the left.
                    OffsetRect(&F, SInt16(a.h - b.h), SInt16(a.v - b.v));
                }
            } else {
                Rect pb = (**edited).polyBBox;
                F = pb;
                // The handle polygon is in drawn coordinates unless the drag already converted it;
                // the live frame needs no conversion.
                if (!boardWorldIsLiveFrame() && !drag.converted) ViewRectToRect(&F, o);
                if (applyTurnedFrame(o)) {
                    // With a polygon there is no opposite corner, so the vertex farthest from the
                    // dragged one serves as the fixed point.
                    const short far = applyFarthestVertex(edited, drag.vertex);
                    PolyHandle own = obj::poly(o);
                    // The object's own polygon may have fewer points than the edited one; without
                    // the matching vertex the frame is not shifted.
                    if (own && (**own).polySize >= 10 + 4 * (far + 1)) {
                        const Point a =
                            applyUnturned((**own).polyPoints[far], fRect2Center(&oldF), (**o).rollAngle);
                        Point v = (**edited).polyPoints[far];
                        MapPt(&v, &pb, &F);
                        const Point b = applyUnturned(v, fRect2Center(&F), (**o).rollAngle);
                        OffsetRect(&F, SInt16(a.h - b.h), SInt16(a.v - b.v));
                    }
                }
                // The polygon is brought into the final frame before it is copied to the object,
                // so outline and frame agree.
                MapPoly(edited, &pb, &F);
                applyGivePolygon(o, edited);
            }
            if ((**o).rollRectFlag != 0) {
                if (!edited && part == 1004) {
                    ReSizeObj(o, F);
                    F = (**o).rect;
                    Rect moved = F;
                    const Rect area = applyTvRect();
                    // A rolled object pulled out of the picture is first pushed back in at its
                    // size. If it is too large for that, it is cut to the area less 4 pixels on
                    // each side.
                    if (!RectInRect(&moved, &area)) {
                        putInRectInRect(&area, &moved);
                        if (RectInRect(&moved, &area))
                            OffsetObj(o, moved.left - F.left, moved.top - F.top);
                        else {
                            Rect clip = area;
                            InsetRect(&clip, 4, 4);
                            SectRect(&moved, &clip, &moved);
                            ReSizeObj(o, moved);
                        }
                        F = (**o).rect;
                    }
                } else if (edited) {
                    Rect r2 = drag.bounds;
                    // The rolled rectangle keeps the size it had in the drag and is centred on the
                    // new frame.
                    const DoublePoint c = fRect2Center(&F), c2 = fRect2Center(&r2);
                    OffsetRect(&r2, SInt16(c.h - c2.h), SInt16(c.v - c2.v));
                    (**o).rect2 = r2;
                }
            }
            const SInt16 kind = (**o).kind;
            if (kind != kKindEP) (**o).changeBits |= kStateFrameChanged;
            if (kind == kKindHISTs) {
                (**o).rect = F;
                UpdateHistDeMask(o);
            } else if (kind == kKindCHIP) {
                bool ok = true;
                // Here ok adds nothing to the decision: a failed capture also comes back as
                // kReturnTrue and ends the step.
                if (applyChipResized(o, F, answer, &ok) == Follow::kReturnTrue) return true;
                F = (**o).rect;
            } else if (kind == kKindICType) {
                (**o).rect = F;
                // A refused body size restores the old frame and ends the whole step, leaving the
                // rest of the selection untouched.
                if (ICResizeBodyTrap(o) == -1) {
                    (**o).rect = oldF;
                    return true;
                }
                // A resized IC asks for a new stamp even when the automatic stamp setting is off.
                gold = true;
            } else if (kind == kKind3DCA) {
                // Neither side may exceed the pixel length of 650 at the object's zoom, and the
                // dragged corner gives way. With a limit of 100, a frame from top 50 to bottom 200
                // dragged at part 2 ends at bottom 150.
                const long side = realToPixelZoom(650, ((**o).flags & kObjFlagZoomed) ? 1 : 0);
                if (part == 2) {
                    F.bottom = SInt16(std::min<long>(F.bottom, F.top + side));
                    F.right = SInt16(std::min<long>(F.right, F.left + side));
                } else {
                    F.top = SInt16(std::max<long>(F.top, F.bottom - side));
                    F.left = SInt16(std::max<long>(F.left, F.right - side));
                }
            }
        } else if (part == kPartRolledVertex && edited) {
            F = (**edited).polyBBox;
            applyGivePolygon(o, edited);
            (**o).rollAngle = drag.angle;
            if (!EmptyRect(&drag.inner)) (**o).rect2 = drag.inner;
            (**o).changeBits |= 0x10;
        } else if (part == kPartFindArea || part == kPartSecondArea) {
            // Only the margins change; F stays equal to the old frame, so the mapping of mask and
            // polygon below has no effect.
            applyMargins(o, drag, d);
        } else {
            OffsetRect(&F, d.h, d.v);
            // The rolled rectangle is stored in board coordinates of its own and has to move along
            // with the frame.
            if ((**o).rollRectFlag != 0) OffsetRect(&(**o).rect2, d.h, d.v);
        }
        applyTakeMovePoint(o);
        // The mask and polygon follow the frame.
        if (RgnHandle mask = obj::maskRgn(o)) {
            Rect from = oldF;
            myMapRgn(mask, &from, &F);
        }
        if (PolyHandle own = obj::poly(o)) {
            // After a resize by polygon the outline already lies in the new frame; mapping it
            // again would scale it twice.
            if (!(edited && resize)) myMapPoly(own, &oldF, &F);
            if ((**o).rollRectFlag != 0 && part == 1004 && !edited) F = (**own).polyBBox;
        }
        // Comes after the mapping because it may set F back to the old frame when the operator
        // chooses an inclusion frame.
        if (resize && ((**o).kind == kKindLBADM || (**o).kind == kKindBADM))
            applyInclusionFrame(o, oldF, &F, part, drag.end);
        if ((**o).kind == kKindCCCC && resize) {
            // A non-zero result means the bump was resized by its own routine, so its frame is
            // read back and no new picture is taken below.
            if (Resize_C4Bump(o, F, part, drag.end) != 0) {
                F = (**o).rect;
                bumpResized = true;
            }
        }
        (**o).rect = F;
        // An earlier judgement belongs to the old frame, so the result and the NG code are
        // cleared. The selection flag is set again after the flags are cleared.
        obj::set<UInt8>(o, kObjResultByte, 0);
        (**o).ngCode = 0;
        (**o).flags &= ~kObjFlagsClearedOnPlacing;
        (**o).flags |= kObjFlagSelected;
        if ((**o).kind < 0) resizeMarker(o);
        // Holding Command keeps the old picture for moves and other changes, but not for the
        // resizing parts or part 5, whose picture would no longer fit.
        const bool commandSkips = command && part != 2 && part != 5 && part != 1004;
        if (part != kPartFindArea && !bumpResized && !commandSkips) {
            // A failed capture ends the step at once; the objects handled before keep their
            // change.
            if (!applyRetake(o, drag, oldF, stampFlagCleared)) return true;
        } else if (stampFlagCleared) {
            (**o).flags |= kObjFlagStampPicLocked;
        }
        if (gold && (**o).stampNo != 0 && (**o).changeBits != 0 && ((**o).flags & kObjFlagSelected))
            ++counted;
    }
    if (gold) {
        // Just one changed object with a stamp number gets a new stamp by itself. With two or more
        // it would be unclear which to take, so the operator gets a message instead.
        if (counted == 1) {
            for (OBJ** o = getHeadObj(); o; o = obj::next(o))
                if (((**o).flags & kObjFlagSelected) && (**o).stampNo != 0 && (**o).changeBits != 0 &&
                    (**o).kind != kKindFLXD) {
                    newShapeObj(o);
                    break;
                }
        } else if (counted >= 2) {
            char text[512] = {};
            GetCStringsByKey("no auto gold stamp", text);
            // An empty text, or the key coming back as the text, counts as no translation, and the
            // built-in message is used.
            if (text[0] == 0 || std::strcmp(text, "no auto gold stamp") == 0)
                std::strcpy(text, "複数のスタンプが選択して、サイズ変更を行いました。");
            HS_CriticalAlert(text);
        }
    }
    // Also reached after a cancelled question, so a calibration set for an earlier object does not
    // outlive the step.
    machine::calibrationPort().ResetTempCalibrate();
    filterTestHooks().preViewPic(gSelObj, 0);
    ++upeddata;
    *pt = drag.end;
    return true;
}

// Option-drag of the frame: a copy of every selected object at its frame moved by the delta.
Boolean applyCopyBranch(WindowPtr window, const ObjDrag& drag, Point* pt) {
    AutoIncrementGroupSubNum(nullptr);
    auto& dup = model::dupHooks();
    long names = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // Copies made in this pass carry refCon -1 and are selected. Stopping at the first one
        // keeps the loop from copying the copies.
        if ((**o).refCon == -1) break;
        if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden)) continue;
        // The delta is worked out per object, because zoomed and unzoomed objects move by
        // different amounts for the same mouse path.
        OBJ** copy = dupMovedObj(o, dragDelta(o, drag.press, drag.end));
        if (!copy) break;
        dup.appendDuplicateLM(o, copy, 1);
        dup.autoSymbol(copy);
        ++names;
        (**o).flags &= ~kObjFlagSelected;
        (**copy).flags |= kObjFlagSelected;
        applyCalibrationFor(o);
        if (!doCapture(window, copy)) break;
        (**copy).refCon = -1; // marks a copy made in this step
        if (!setBeginningDay(copy)) break;
        gSelObj = copy;
        // While a stored field is shown, the copy joins that field's block with its Z position and
        // flags.
        if (gNowScreenTrue) {
            obj::set<SInt32>(copy, kObjZMovePoint, gNowMovePointZ_Block);
            (**copy).blockFlags = gNowBlockFlag;
            insertBlockObj(copy, gNowBlockNo);
        }
        (**o).refCon = 0;
    }
    // Takes the marks off again, also after an early break; a mark left behind would stop the next
    // copy at that object.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).refCon == -1) (**o).refCon = 0;
    dup.renumberDuplicateLM();
    machine::calibrationPort().ResetTempCalibrate();
    if (names > 0) q7n::model::boardDisplay::updateDropFrame(true);
    *pt = drag.end;
    ++upeddata;
    return true;
}

} // namespace

// A source with locked stamp pictures is copied by the stamp routine, others as a new object. Null
// when the copy failed; the source stays as it was either way.
OBJ** dupMovedObj(OBJ** obj, Point d) {
    Rect f = (**obj).rect;
    OffsetRect(&f, d.h, d.v);
    OBJ** copy = applyUsesStampPics(obj) ? dupStampObj(&f, obj) : dupNewObj(&f, obj);
    if (copy) model::leaveStandInGroup(copy);
    return copy;
}

// Packs the horizontal margin into the low byte and the vertical into the high byte. A drag of h
// 20, v 10 gives 20 + 256 * 10 = 2580; negative values give 0, and h 300 gives 127, or 255 for a
// barcode.
UInt16 findAreaWord(Point d, bool barcode) {
    const long cap = barcode ? 255 : 127;
    const long h = std::min<long>(std::max<long>(d.h, 0), cap),
               v = std::min<long>(std::max<long>(d.v, 0), cap);
    return UInt16(h + 256 * v);
}

// A frame taller than wide keeps the order of findAreaWord; a wide or square one has the two bytes
// swapped, so 2580 (0x0A14) becomes 5130 (0x140A).
UInt16 secondAreaWord(Point d, bool barcode, const Rect& frame) {
    const UInt16 w = findAreaWord(d, barcode);
    const bool tall = (frame.bottom - frame.top) > (frame.right - frame.left);
    return tall ? w : UInt16((w >> 8) | ((w & 0xFF) << 8));
}

// Part 2 moves the bottom right corner, part 1004 the top left. Pulled past the opposite edge the
// frame turns over: top 100, bottom 120 and v -50 give 70 to 100. A side of length 0 becomes 1, so
// the frame is never empty.
Rect resizedFrame(Rect f, short part, Point d) {
    if (part == 2) {
        f.bottom = SInt16(f.bottom + d.v);
        f.right = SInt16(f.right + d.h);
    } else if (part == 1004) {
        f.top = SInt16(f.top + d.v);
        f.left = SInt16(f.left + d.h);
    }
    if (f.top > f.bottom) std::swap(f.top, f.bottom);
    if (f.left > f.right) std::swap(f.left, f.right);
    if (f.bottom == f.top) f.bottom = SInt16(f.top + 1);
    if (f.right == f.left) f.right = SInt16(f.left + 1);
    return f;
}

// Turns the mouse path into the object's own pixels when the board is not the live frame. A path
// of 7 counts 14 for a zoomed object shown at another level than 1, and 3 for an unzoomed one at
// level 1, the halving cutting towards zero.
Point dragDelta(OBJ** obj, Point press, Point end) {
    long dh = long(end.h) - press.h, dv = long(end.v) - press.v;
    if (!boardWorldIsLiveFrame()) {
        const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
        const short level = getNowDZoom2();
        if (zoomed && level != 1) {
            dh *= 2;
            dv *= 2;
        } else if (!zoomed && level == 1) {
            dh /= 2;
            dv /= 2;
        }
    }
    return Point{SInt16(dv), SInt16(dh)};
}

// True means the caller may change the pictures: there is no object, nothing was locked, or the
// operator agreed and the lock is now off. Refusal leaves the flag set.
Boolean unLockStampPic(OBJ** obj) {
    if (!obj || !applyUsesStampPics(obj)) return true;
    if (doCaution(129, kInclusionCaution) != 1) return false;
    (**obj).flags &= ~kObjFlagStampPicLocked;
    return true;
}

// False only when the drag was not usable and the outline slid back; true otherwise, even if the
// size check refused the frame or the edit was cancelled. In each case pt receives the end point.
Boolean applyObjDrag(WindowPtr window, const ObjDrag& drag, Point* pt) {
    OBJ** hit = drag.obj;
    *pt = drag.end;
    Rect area = applyTvRect();
    if (!boardWorldIsLiveFrame() && getNowDZoom2() == 1 && gVDWorld) GetPortBounds(gVDWorld, &area);
    Rect b = drag.bounds;
    const Point topLeft{b.top, b.left}, bottomRight{b.bottom, b.right};
    // PtInRect leaves out the bottom and right edges, so a frame whose corner lies exactly on them
    // counts as outside.
    if (!hit || !drag.ok || !PtInRect(topLeft, &area) || !PtInRect(bottomRight, &area)) {
        applySlideBack(drag);
        return false;
    }
    (**hit).ngCount = 0;
    if (checkObjSizeTVFrame(&b) != 2) return true;
    // The old undo is emptied before either branch starts, so that the copies made from here on
    // form one step.
    clearUndo(nullptr);
    // Option copies only when the frame itself was dragged and the object is not a marker; on
    // handles and markers the drag stays an ordinary edit.
    if (checkKey(kKeyMaskOption) && drag.part == kPartBand && (**hit).kind >= 0)
        return applyCopyBranch(window, drag, pt);
    return applyEditBranch(drag, pt);
}

} // namespace q7n::boardview
