// Stamp pastes and replacements. Invariants: a stamp whose flags a paste changes for its duration
// (the picture bit while stamps are replaced) has them back when the paste returns, on every
// path; gPutNewScreen is clear after every StampPastes; doReplaceStamp leaves the stamp cursor,
// undo recording and gStampLock as it found them.
#include "editor/boardview/stamp_paste.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/z_axis_panel.h"
#include "checks/matching/stamp_absorption.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "machine/calibration_port.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

// Set while doReplaceStamp runs. It makes StampPictureBit give stamps the picture bit, and it
// stops doShapePaste from converting the paste point, which then already is in object coordinates.
UInt8 gStampLock = 0;
// Non-zero lets a paste select its result, update the drop frame and show the bad-mark note.
UInt8 gShowStampPastePreview = 1;
// A request for one paste: pasteGroup then takes pictures for its members even when no field is
// shown.
UInt8 gPutNewScreen = 0;
// Non-zero lifts the field test both in pasteStampOrGroup and in doShapePaste.
UInt8 gNoCheckArea = 0;

namespace q7n::boardview {

namespace {

constexpr short kErrorList = 128;
constexpr short kNoteList = 129;
constexpr short kSameStamp = 65;
constexpr short kSameGroup = 66;
constexpr short kBadMarkOutsideBlocks = 39;
constexpr short kNoSideUndo = 59;
constexpr short kFieldInset = 3;
constexpr short kStampTool = 3;
constexpr short kGoldStampIcon = 149;

bool zoomedObj(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

// The field a paste must stay inside, inset by 3 pixels: the TV picture, or where the board world
// is not the live frame, the live frame's bounds for a zoomed stamp and the board world's for
// another. There the point also goes from view to object coordinates when convert is set.
Rect pasteField(OBJ** stamp, DoublePoint* point, bool convert) {
    Rect field = currentTvRect();
    if (!boardWorldIsLiveFrame()) {
        const bool zoomed = zoomedObj(stamp);
        // Without that world the TV rectangle remains the field. The point is converted in place,
        // so callers pass a copy of their own if they still need the view point.
        if (GWorldPtr w = zoomed ? gVDWorld : gWorld) GetPortBounds(w, &field);
        if (convert) *point = convertViewToObjPoint(*point, zoomed ? 1 : 0);
    }
    InsetRect(&field, kFieldInset, kFieldInset);
    return field;
}

// r moved to the origin, back by half its size (halves truncated) and on to the truncated point.
Rect centredOn(Rect r, DoublePoint point) {
    // A rectangle 101 wide and 40 high put at h 200.9, v 100.2 spans 150 to 251 across and 80 to
    // 120 down.
    OffsetRect(&r, short(-r.left), short(-r.top));
    OffsetRect(&r, short(-(r.right / 2)), short(-(r.bottom / 2)));
    OffsetRect(&r, short(std::trunc(point.h)), short(std::trunc(point.v)));
    return r;
}

PolyHandle polyOf(OBJ** o) {
    return (**o).poly ? obj::fromId<MacPolygon>((**o).poly) : nullptr;
}

// A rotated rectangle's unturned frame follows its polygon.
// A stamp whose frame drifted more than a pixel from its polygon's bounding box is put back on it.
void mendPolygonFrame(OBJ** stamp) {
    PolyHandle poly = polyOf(stamp);
    if (!poly) return;
    const Rect box = (**poly).polyBBox;
    Rect frame = (**stamp).rect;
    const DoublePoint a = fRect2Center(&box), b = fRect2Center(&frame);
    // A distance of exactly one pixel is still accepted. Beyond it the stamp's own record is
    // changed, and the change outlasts the paste; the frame keeps its size and only its centre
    // moves.
    if (std::abs(a.h - b.h) <= 1 && std::abs(a.v - b.v) <= 1) return;
    centerRectRect(&box, &frame);
    (**stamp).rect = frame;
    if ((**stamp).rollRectFlag != 0 && !EmptyRect(&(**stamp).rect2)) {
        Rect unturned = (**stamp).rect2;
        centerRectRect(&frame, &unturned);
        (**stamp).rect2 = unturned;
    }
}

// The field shown gives a pasted object its move point and block; a bad mark outside every block
// is pointed out. The beginning day is written either way.
void takeShownField(OBJ** o) {
    // doReplaceStamp clears gNowScreenTrue, so replacements skip this branch and takeOver gives
    // them the old object's move point and block.
    if (gNowScreenTrue) {
        SetMovePoint(o, gNowScreenPoint.h, gNowScreenPoint.v);
        insertBlockObj(o, gNowBlockNo);
        if ((**o).kind == kKindBADM && gNowBlockNo == 0 && gShowStampPastePreview)
            doNote(kNoteList, kBadMarkOutsideBlocks);
    }
    setBeginningDay(o);
}

// Kinds that define or use board blocks renumber them when one is pasted.
void renumberBlocksFor(OBJ** o) {
    switch ((**o).kind) {
    case kKindCELLA:
    case kKindBADM:
    case kKindBC39:
    case kKindLBADM:
    case kKindKADO:
    case kKindB_NB:
        arrangeBlock();
        break;
    default:
        break;
    }
}

// The stamp's picture bit given for the duration of one paste while stamps are replaced; the
// stamp's flags come back when the guard goes.
class StampPictureBit {
public:
    // Keeps the complete flags, so the destructor also undoes other flag changes made to the stamp
    // during the paste. With gStampLock clear nothing is added.
    explicit StampPictureBit(OBJ** stamp) : stamp_(stamp), kept_((**stamp).flags) {
        if (gStampLock) (**stamp).flags |= kObjFlagStampPicLocked;
    }
    ~StampPictureBit() { (**stamp_).flags = kept_; }
    StampPictureBit(const StampPictureBit&) = delete;
    StampPictureBit& operator=(const StampPictureBit&) = delete;
    // The pasted object keeps the stamp's own picture bit, not the one given for the paste.
    void giveBack(OBJ** pasted) const {
        (**pasted).flags = ((**pasted).flags & ~kObjFlagStampPicLocked) | (kept_ & kObjFlagStampPicLocked);
    }

private:
    OBJ** stamp_;
    UInt32 kept_;
};

// Pastes a group member by member around the point and returns the first object made, or null. The
// group angle turns the members' positions, while getNowSpampCusAngle turns the members
// themselves. The sub-number is advanced once, before the first member.
OBJ** pasteGroup(OBJ** stamp, DoublePoint point, Boolean inView) {
    UniObj** g = getGroupRecord(stamp);
    if (!g) return nullptr;
    const short groupAngle = getNowSpampCusAngle2();
    AutoIncrementGroupSubNum(nullptr);
    if (boardWorldIsLiveFrame()) DZoom2(zoomedObj(stamp) ? 1 : 0);
    auto& calibration = machine::calibrationPort();
    OBJ** first = nullptr;
    const long count = groupMemberCount(g);
    for (long i = 0; i < count; ++i) {
        const Rect relative = groupEntryRect(g, i);
        // The entry's rectangle is relative to the group's point, so its centre is the member's
        // offset. It is turned around the origin before the point is added.
        DoublePoint offset = fRect2Center(&relative);
        if (groupAngle != 0) fRollPoint(0, 0, groupAngle, &offset);
        const DoublePoint target{point.v + offset.v, point.h + offset.h};
        OBJ** member = getShapeObj2(short(groupEntryStamp(g, i)));
        // An entry whose stamp cannot be found is passed over and the others are still pasted.
        if (!member) continue;

        const StampPictureBit bit(member);
        OBJ** o = doShapePasteForGroup(member, target, getNowSpampCusAngle(), !inView);
        // A failed member ends the whole paste with null. Members pasted before it stay, and the
        // temporary calibration is reset as on the normal way out.
        if (!o) {
            calibration.ResetTempCalibrate();
            return nullptr;
        }
        recentreUnturnedRect(o);
        float cx = 0, cy = 0;
        exactRectCentre((**o).rect, &cx, &cy);
        // doShapePaste truncates the point to whole pixels, so the member is moved on by the
        // rounded rest. With a target of 200.9 and a centre at 200 it moves by 1.
        OffsetObj(o, roundHalfAway(target.h - cx), roundHalfAway(target.v - cy));
        takeShownField(o);
        renumberBlocksFor(o);
        if (gPutNewScreen || gNowScreenTrue) {
            // An object that shows its stamp's pictures does not get the temporary calibration set
            // for it, though the capture call follows in either case.
            const bool ownsStampPictures = ((**o).flags & kObjFlagStampPicLocked) && (**o).picNum > 0;
            if (!ownsStampPictures) hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(o);
            doCapture(gMainWin, o);
        }
        if (!first) first = o;
        // Records the angle of this paste in the new member's own group record, where it has one.
        if (UniObj** made = getGroupRecord(o)) uni::put32(made, group::kAngle, UInt32(SInt32(groupAngle)));
        bit.giveBack(o);
    }
    calibration.ResetTempCalibrate();
    if (first && gShowStampPastePreview) selAndUpdateDropFrame(first);
    return first;
}

OBJ** pasteStampOrGroup(OBJ** stamp, DoublePoint point, Boolean inView) {
    mendPolygonFrame(stamp);
    // Two points are carried on purpose. StampPaste gets the original one because doShapePaste
    // converts it itself; pasteGroup gets the converted one because pastes for a group are not
    // converted again.
    DoublePoint at = point;
    const Rect field = pasteField(stamp, &at, inView);
    const bool grouped = (**stamp).groupNo != 0;
    Rect test = centredOn(grouped ? GetGroupRect(stamp) : (**stamp).rect, at);
    if (const short degrees = getNowSpampCusAngle2(); degrees != 0) {
        const Point c = Rect2Center(&test);
        // The test rectangle is turned about its own centre, so the field test sees the extent
        // after turning. The stamp's frame is not touched.
        rollRect(c.h, c.v, degrees, &test);
    }
    if (inView && !gNoCheckArea && !RectInRect(&test, &field)) {
        if (gNowScreenTrue) SysBeep(1);
        return nullptr;
    }
    if (!grouped) {
        const StampPictureBit bit(stamp);
        OBJ** o = StampPaste(stamp, point);
        if (o) bit.giveBack(o);
        return o;
    }
    return pasteGroup(stamp, at, inView);
}

// The members of o's instance from the group's first member on: the consecutive records with o's
// group and sub-number.
std::vector<OBJ**> instanceRun(OBJ** o) {
    std::vector<OBJ**> run;
    const std::vector<OBJ**> members = groupInstanceMembers(o);
    for (OBJ** m : members) {
        if ((**m).groupNo != (**o).groupNo || (**m).groupSubNo != (**o).groupSubNo) break;
        run.push_back(m);
    }
    return run;
}

struct KeptPlace {
    SInt32 moveX, moveY;
    SInt16 blockNo, blockFlags, rollAngle;
};

void givePlace(OBJ** o, const KeptPlace& p) {
    SetMovePoint(o, p.moveX, p.moveY);
    (**o).blockNo = p.blockNo;
    (**o).blockFlags = p.blockFlags;
    (**o).rollAngle = p.rollAngle;
}

// The result's own pictures go: it shows its stamp's.
void releaseOwnPictures(OBJ** o) {
    // Bounded by the slot capacity, since the picture count alone could reach past the slots.
    // Zeroing the slot after KillPicture keeps a dead picture from being used or killed again.
    const long slots = std::min<long>((**o).picNum, obj::picSlotCapacity(o));
    for (long i = 0; i < slots; ++i) {
        if (PicHandle p = obj::picSlot(o, int(i))) KillPicture(p);
        obj::setPicSlotId(o, int(i), 0);
    }
}

// What the replacement takes over from the object it replaces.
void takeOver(OBJ** old, OBJ** made, const KeptPlace& place) {
    givePlace(made, place);
    char symbol[kObjNameMax + 1] = {};
    if (getObjSymbol(old, symbol)) setObjSymbol(made, symbol, 0);
    char name[kObjNameMax + 1] = {};
    if (getObjName(old, name)) setObjName(made, name);
    if ((**made).kind == kKindPACK || ((**made).flags & kObjFlagStampPicLocked)) releaseOwnPictures(made);
    if ((**old).flags204 & kObjFlags204SymbolEditRef) {
        if (UniObj** ref = getUniversalHandle(old, SymbolEdiRefTypeUniversal)) {
            // The edit reference is duplicated, not moved, because the old object is later
            // disposed of with its attachments. The copy's instance field is cleared, and the new
            // object's own reference goes first so that the two do not stand side by side.
            if (UniObj** copy = uni::duplicateAttachment(ref)) {
                uni::put32(copy, uni::kEditRefInstance, 0);
                disposeUniversalType(made, SymbolEdiRefTypeUniversal);
                addUniversalHandleTypes(made, copy);
                (**made).flags204 = UInt16((**made).flags204 | kObjFlags204SymbolEditRef);
            }
        }
    }
    LengthMeasure_ReplaceObject(old, made);
    // The name that came with the stamp is dropped before the old object's is copied, so the old
    // one replaces it instead of joining it.
    disposeUniversalType(made, kPackageNameTypeUniversal);
    copyUniversalHandleType(old, made, kPackageNameTypeUniversal);
}

// One object replaced; false when the paste failed.
bool replaceOne(OBJ** o, OBJ** newStamp, short quarterTurns, long angleChange) {
    const KeptPlace place{(**o).moveX, (**o).moveY, (**o).blockNo, (**o).blockFlags, (**o).rollAngle};
    Rect frame = (**o).rect;
    // The object's quarter turns plus the change, modulo 4: turn 3 and a change of 2 give 1. For a
    // group the next block sets an angle in degrees instead, where 270 and a change of 180 give
    // 90.
    setNowSpampCusAngle2(short((((**o).rollFlag & 3) + quarterTurns) % 4));
    UniObj** g = (**o).groupNo != 0 ? getGroupRecord(o) : nullptr;
    std::vector<OBJ**> oldMembers;
    if (g) {
        setNowSpampCusAngle2(short((groupAngleOf(g) + angleChange) % 360));
        oldMembers = instanceRun(o);
        if (!oldMembers.empty()) frame = (**oldMembers.front()).rect;
        // The union covers the whole instance, so the new stamp is centred on the group and not on
        // the member the walk met.
        for (OBJ** m : oldMembers) UnionRect(&frame, &(**m).rect, &frame);
    }
    // The frame is brought into the new stamp's coordinates before its centre is taken, as one of
    // the two may be zoomed and the other not.
    if (zoomedObj(newStamp) && !zoomedObj(o))
        UnZoomToZoomRect(&frame);
    else if (!zoomedObj(newStamp) && zoomedObj(o))
        ZoomToUnZoomRect(&frame);
    float cx = 0, cy = 0;
    exactRectCentre(frame, &cx, &cy);
    // Passing false skips the field test in pasteStampOrGroup. A stamp without a group is still
    // tested in doShapePaste, so a replacement outside the field can fail here; the old object is
    // then still visible, as hiding comes later.
    OBJ** made = StampPastes(newStamp, DoublePoint{cy, cx}, false);
    if (!made) return false;

    takeOver(o, made, place);
    if ((**made).groupNo != 0) {
        SetObjName2ObjName(o, made);
        for (OBJ** m : instanceRun(made))
            if (m != made) givePlace(m, place);
    }
    (**o).flags |= kObjFlagHidden;
    // Old objects are hidden rather than removed because the walk in doReplaceStamp still follows
    // its links through them. The walk also skips hidden objects, so one group instance is
    // replaced once and not once per member.
    for (OBJ** m : oldMembers) (**m).flags |= kObjFlagHidden;
    return true;
}

long frameArea(OBJ** o) {
    const Rect r = (**o).rect;
    return long(r.right - r.left) * long(r.bottom - r.top);
}

} // namespace

// Centres the stamp's frame on the point, tests it against the field, duplicates the stamp into
// the unturned frame and turns the result afterwards. Returns null for no stamp, a refused place
// or a failed duplication.
OBJ** doShapePaste(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside, Boolean forGroup) {
    if (!stamp) return nullptr;
    if (gNoCheckArea) allowOutside = true;
    // The point is converted for ordinary single pastes alone. Replacements and group members
    // already bring object coordinates, and a second conversion would displace them.
    const Rect field = pasteField(stamp, &point, !gStampLock && !forGroup);
    Rect frame = centredOn((**stamp).rect, point);
    Rect test = frame;
    // Turns the test rectangle only; the duplicate takes the unturned frame and doRollObj turns it
    // below.
    if (angle != 0) {
        const DoublePoint c = fRect2Center(&frame);
        rollRect(c.h, c.v, angle, &test);
    }
    if (!allowOutside && !RectInRect(&test, &field)) {
        SysBeep(1);
        return nullptr;
    }
    if (!getGroupRecord(stamp)) clearUndo(nullptr);
    // The picture bit selects the way of duplicating. StampPictureBit sets it during a
    // replacement, which is how replacements come to use dupStampObj.
    OBJ** o =
        ((**stamp).flags & kObjFlagStampPicLocked) ? dupStampObj(&frame, stamp) : dupNewObj(&frame, stamp);
    if (!o) return nullptr;
    RejectParamFromObj(o);
    disposeUniversalType(o, kStampInfoTypeUniversal);
    model::dupHooks().autoSymbol(o);

    double cx = point.h, cy = point.v;
    // With the digital zoom on, a single paste turns about the centre of the frame actually made;
    // otherwise the paste point is the centre of the turn.
    if (!forGroup && getNowDZoom2() == 1) {
        float fx = 0, fy = 0;
        exactRectCentre((**o).rect, &fx, &fy);
        cx = fx;
        cy = fy;
    }
    if (angle != 0) {
        // Kept over the turn so that doRollObj leaves the selection bit as it was.
        const UInt32 selected = (**o).flags & kObjFlagSelected;
        doRollObj(o, angle, cx, cy);
        (**o).flags = ((**o).flags & ~kObjFlagSelected) | selected;
    }
    (**o).changeBits = 0;
    return o;
}

OBJ** doShapePaste(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside) {
    return doShapePaste(stamp, point, angle, allowOutside, false);
}

OBJ** doShapePasteForGroup(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside) {
    return doShapePaste(stamp, point, angle, allowOutside, true);
}

// Pastes one stamp without its group. Move point and block are set before the drop frame is
// updated, and blocks are renumbered last, when the object already has its block number.
OBJ** StampPaste(OBJ** stamp, DoublePoint point) {
    if (!stamp) return nullptr;
    const bool hadPolygon = (**stamp).poly != 0;
    OBJ** o = doShapePaste(stamp, point, getNowSpampCusAngle(), false, false);
    if (!o) return nullptr;
    if (hadPolygon) recentreUnturnedRect(o);
    if (gShowStampPastePreview) selObj(o);
    takeShownField(o);
    if (gShowStampPastePreview) selAndUpdateDropFrame(o);
    renumberBlocksFor(o);
    return o;
}

OBJ** StampPastes(OBJ** stamp, DoublePoint point, Boolean inView) {
    OBJ** result = stamp ? pasteStampOrGroup(stamp, point, inView) : nullptr;
    gPutNewScreen = 0;
    return result;
}

// Holds the message both as a C string and as a Pascal string; a null list entry becomes an empty
// text.
StampReplaceRefused::StampReplaceRefused(short index) : index_(index) {
    const char* text = getCStrings(kErrorList, index);
    plain_ = text ? text : "";
    CopyCStringToPascal(plain_.c_str(), text_);
}

// Throws when the replacement would change nothing in kind. Null arguments pass without a throw,
// and group number 0 does not count as a shared group. doReplaceStamp does not call this itself.
void CanReplaceStamp(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return;
    if ((**obj).stampNo == (**stamp).stampNo) throw StampReplaceRefused(kSameStamp);
    if ((**obj).groupNo != 0 && (**obj).groupNo == (**stamp).groupNo) throw StampReplaceRefused(kSameGroup);
}

// Replaces all objects in the current list that carry the old object's stamp number, not just the
// object given. The turn is worked out once from that object and applied to the others as a
// change, so differences in their angles are kept.
void doReplaceStamp(OBJ** old, OBJ** newStamp) {
    if (!old || !newStamp) return;
    const SInt16 oldStamp = (**old).stampNo;
    // The result lies in 0 to 3: stamp angle 1 against an object turned 3 gives -2, which becomes
    // 2.
    short quarterTurns = short(getStampAngle() - ((**old).rollFlag & 3));
    if (quarterTurns < 0) quarterTurns += 4;
    long angleChange = getNowSpampCusAngle2();
    if ((**old).groupNo != 0)
        if (UniObj** g = getGroupRecord(old)) {
            // For a group the change is in degrees from the old group's angle: 30 now and 90
            // before give -60, which becomes 300.
            angleChange -= groupAngleOf(g);
            if (angleChange < 0) angleChange += 360;
        }

    WakeUpUpDateEvent();
    SetSideAllUndo();
    // Without a side copy to undo from, the operator has to agree. Refusing returns before the
    // lock, the cursor and the undo recording are touched.
    if (undoswitch && undoJob != kUndoSideCopy && doCaution(kNoteList, kNoSideUndo) != 1) return;

    gNowScreenTrue = 0;
    // Keeps the stamp cursor's state, since replaceOne sets its angle for each object; the call
    // with 0, 0 after the walk puts it back.
    PushPopStampStatic(getStampAngle(), 1);
    gStampLock = 1;
    timerCursorSetUp();
    DisableUoDo();
    // Marks left by earlier pastes are cleared first, or the walk below would take those objects
    // for its own results and skip them.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).undoMark == kUndoMarkAdded) (**o).undoMark = kUndoMarkNone;

    // Pastes join the side's end with undo mark 3, so the walk passes over them.
    bool failed = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).stampNo != oldStamp || (**o).undoMark == kUndoMarkAdded || ((**o).flags & kObjFlagHidden))
            continue;
        if (!replaceOne(o, newStamp, quarterTurns, angleChange)) failed = true;
    }

    // Hidden objects are disposed of only now that no walk depends on their links. The marks that
    // told new objects from old ones go after that, and the blocks are renumbered on the final
    // list.
    disposeHideObj(nullptr);
    EraseUndoFlag();
    EnableUndo();
    arrangeBlock();
    PushPopStampStatic(0, 0);
    gStampLock = 0;
    gNowScreenTrue = 1;
    setCursor(0);
    selObj(nullptr);
    // A failure does not stop the walk, so the other objects are replaced and one alert covers all
    // failures.
    if (failed) {
        Str255 text{};
        CopyCStringToPascal("!Some frames couldn't be replaced.", text);
        doStopAlert2(text);
    }
}

// Gives each member of the target group the name of the source member closest in frame area. With
// sources of area 100 and 400, a member of 350 takes the second name. A tie keeps the earlier
// source, and one source may serve several members. A source without a group gives its name to
// all.
void SetObjName2ObjName(OBJ** source, OBJ** target) {
    if (!source || !target || (**target).groupNo == 0) return;
    const std::vector<OBJ**> members = groupInstanceMembers(target);
    if (members.empty()) return;
    const std::vector<OBJ**> sources =
        (**source).groupNo != 0 ? groupInstanceMembers(source) : std::vector<OBJ**>{source};
    for (OBJ** m : members) {
        OBJ** from = source;
        if ((**source).groupNo != 0 && !sources.empty()) {
            long best = -1;
            for (OBJ** s : sources) {
                const long distance = std::labs(frameArea(s) - frameArea(m));
                if (best < 0 || distance < best) {
                    best = distance;
                    from = s;
                }
            }
        }
        char name[kObjNameMax + 1] = {};
        if (getObjName(from, name)) setObjName(m, name);
    }
}

// Builds the outline of a stamp or group at the centre of the TV picture. The region belongs to
// the caller, who has to dispose of it; no stamp gives null.
RgnHandle MakeStampFrame(OBJ** stamp) {
    if (!stamp) return nullptr;
    const Rect tv = currentTvRect();
    const Point c = Rect2Center(&tv);
    UniObj** g = getGroupRecord(stamp);
    const long passes = g ? groupMemberCount(g) : 1;
    const q7n::qd::SavedPort saved;
    if (gMainWin)
        if (CGrafPtr port = GetWindowPort(gMainWin)) SetPort(port);
    RgnHandle region = NewRgn();
    // From here to CloseRgn the framing calls are recorded into the region and do not show on
    // screen, so nothing else may draw in between.
    OpenRgn();
    for (long i = 0; i < passes; ++i) {
        Rect r{};
        OBJ** shape = stamp;
        if (g) {
            r = groupEntryRect(g, i);
            // Group entries are relative to the group's point, so they are moved to the picture's
            // centre; a single stamp is centred there as a whole.
            OffsetRect(&r, c.h, c.v);
            if (OBJ** member = getShapeObj2(short(groupEntryStamp(g, i)))) shape = member;
        } else {
            r = (**stamp).rect;
            centerRectRect(&tv, &r);
        }
        GetZoomUnZoomFrame(&r, zoomedObj(stamp) ? 1 : 0, c);
        const SInt16 kind = (**shape).kind;
        if (kind == kKindOVAL || kind == kKindDONUT) {
            FrameOval(&r);
        } else if (kind == kKindPOLY && polyOf(shape)) {
            Handle copy = reinterpret_cast<Handle>(polyOf(shape));
            // The polygon is mapped as a copy, which is disposed of after framing, so the stamp's
            // own outline keeps its coordinates.
            if (HandToHand(&copy) == noErr) {
                PolyHandle mapped = reinterpret_cast<PolyHandle>(copy);
                const Rect from = (**mapped).polyBBox;
                MapPoly(mapped, &from, &r);
                FramePoly(mapped);
                KillPoly(mapped);
            }
        } else {
            FrameRect(&r);
        }
    }
    CloseRgn(region);
    return region;
}

void AbsorptionStamp(GWorldPtr world) {
    if (!world || gNowTool != kStampTool || !gMainWin) return;
    const Point mouse = passHooks().mouse();
    Rect bounds{};
    GetPortBounds(world, &bounds);
    if (!PtInRect(mouse, &bounds)) return;
    Rect window{};
    if (CGrafPtr port = GetWindowPort(gMainWin)) GetPortBounds(port, &window);
    if (!PtInRect(mouse, &window)) return;
    short part = kPartNone;
    // An object or one of its parts under the mouse takes precedence, and no stamp is absorbed
    // there.
    if (findObj(mouse, &part) || part != kPartNone) return;
    // Whether the mouse stands over the main window's picture is asked of the z-axis panel's bag
    // (camera/z_axis_panel.h), which the main window fills.
    if (FrontWindow() == gMainWin && !camera::zAxisPanelHooks().PtInMainWin(mouse)) return;
    Rect r{};
    OBJ** stamp = getShapeRect(&r);
    if (!stamp || EmptyRect(&r)) return;
    if (zoomedObj(stamp)) InsetRect12(&r);
    // The world becomes the current port for the absorption and the previous port returns when
    // this object goes out of scope.
    const q7n::qd::SavedPort saved(world);
    MoveRect(&r, mouse);
    ::AbsorptionStamp(stamp, &r);
}

void ShowGoldStamp() {
    OBJ** o = gSelObj;
    // doShapePaste clears changeBits, so a fresh paste shows no icon until one of the bits is set.
    if (!o || (**o).stampNo == 0 || (**o).changeBits == 0 || !gMainWin) return;
    const Rect preview = getPreviewRect();
    // A box 16 wide and 12 high in the preview's upper right corner: for right 300 and top 10 it
    // spans 284 to 300 and 10 to 22.
    const Rect box{preview.top, short(preview.right - 16), short(preview.top + 12), preview.right};
    const q7n::qd::SavedPort saved;
    if (CGrafPtr port = GetWindowPort(gMainWin)) SetPort(port);
    draw::plotIcon(kGoldStampIcon, box);
}

Rect getPreviewRect() {
    return gPreviewRect;
}

void selAndUpdateDropFrame(OBJ** obj) {
    const q7n::qd::SavedPort saved;
    if (gMainWin)
        if (CGrafPtr port = GetWindowPort(gMainWin)) SetPort(port);
    selObj(obj);
    gSelPicNum = 0;
    PenSize(2, 2);
    // In XOR mode, drawing the same frame a second time erases it. PenNormal afterwards keeps this
    // mode out of later drawing in the window.
    PenMode(patXor);
    PenPat(&kQDGray);
    q7n::model::boardDisplay::updateDropFrame(true);
    PenNormal();
    ++upeddata;
}

void registerStampPaste() {
    hooks::Hooks<inspection::BoardViewPort>::get().StampPastes =
        [](OBJ** stamp, DoublePoint where, Boolean inView) { return StampPastes(stamp, where, inView); };
    // Passes true for both allowOutside and forGroup, so pastes through this hook take object
    // coordinates, skip the field test and are not converted.
    hooks::Hooks<model::ObjectEditHooks>::get().shapePaste = [](OBJ** stamp, DoublePoint where,
                                                                short rotation) {
        return doShapePaste(stamp, where, rotation, true, true);
    };
    // The stamp cursor reads and sets these flags through functions, so they have to be registered
    // before it relies on them.
    auto& cursor = hooks::Hooks<model::StampCursorHooks>::get();
    cursor.nowScreenTrue = [] { return ::gNowScreenTrue; };
    cursor.setNowScreenTrue = [](UInt8 value) { ::gNowScreenTrue = value; };
    cursor.setShowStampPastePreview = [](UInt8 value) { ::gShowStampPastePreview = value; };
}

} // namespace q7n::boardview
