#include "editor/boardview/nc_placement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/live_view_step.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_picture.h"
#include "machine/machine_hooks.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::boardview::NCModeHooks)

UInt8 gJointToAllObj = 0;
UInt8 gAutoDealed = 0;

namespace q7n::boardview {

long idlecount = 0;
char pendStampName[256] = {};

namespace {

// The refusal of a placement, and the message line's prompt.
constexpr short kNCErrorList = 128;
constexpr short kNCErrCannotPlace = 32;
constexpr short kNCMessageList = 138;
constexpr short kNCPlacePrompt = 10;
// Toolbar buttons and commands.
constexpr short kNCButtonCandidates = 1;
constexpr short kNCButtonRect = 2;
constexpr short kNCButtonStop = 7;
constexpr short kNCJobEdit = 1;
constexpr short kNCJobPlace = 2;
// The rotation code's bit for a quarter turn either way.
constexpr SInt16 kRollQuarterBit = SInt16(0x8000);
constexpr short kReturnChar = 13;
constexpr short kF1Char = 16;
constexpr UInt8 kF1Key = 122;
// A redraw of the turned live picture at most this often (seconds).
constexpr double kTurnedRedrawSeconds = 0.3;

bool candidateMode() {
    return (prefs::read<UInt32>(kPrefStampOptions) & kPrefNCCandidateModeBit) != 0;
}

int reduce360(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

short currentTool() {
    return short(gNowTool);
}

short commandJob() {
    return q7n::ui::activeCommandJob();
}

bool pending(OBJ** o) {
    return ((**o).flags & kObjFlagPlacementPoint) != 0;
}

// The angle by which the live picture of an object stands turned: its angle offset, unless the
// angle is absolute or the object is a bad-mark frame.
SInt16 pictureTurn(OBJ** o) {
    if (!o || (**o).rollRectFlag != 0 || (**o).kind == kKindLBADM) return 0;
    return (**o).rollAngle;
}

// The angle the dragged rectangle is turned by: the NC angle when it is not a quarter turn, else
// (NC angle 0) the picture's turn when that is not one.
SInt16 dragTurn(OBJ** o) {
    const SInt16 nc = ncAngleOf(o);
    if (nc != 0) return nc % 90 != 0 ? nc : SInt16(0);
    const SInt16 offset = pictureTurn(o);
    return offset % 90 != 0 ? offset : SInt16(0);
}

// The turn of a frame for an angle difference d (0..359): the quarter turns below it, in the
// turning routines' sense, which counts the other way round.
short frameTurn(int d) {
    const int quarter = d / 90 * 90;
    return short(quarter == 90 ? 270 : quarter == 270 ? 90 : quarter);
}

// Rotation code for the angle difference of a stamp placement.
SInt16 differenceCode(int d) {
    switch (d) {
    case 90:
        return SInt16(1 | kRollQuarterBit);
    case 270:
        return SInt16(3 | kRollQuarterBit);
    case 180:
        return 2;
    default:
        return 0;
    }
}

// Rotation code of an object taught on a rectangle, from its own NC angle (0..359), so that the
// angle shown for it is its NC angle.
SInt16 ownAngleCode(int angle) {
    switch (angle) {
    case 270:
        return SInt16(1 | kRollQuarterBit);
    case 90:
        return SInt16(3 | kRollQuarterBit);
    case 180:
        return 2;
    default:
        return 0;
    }
}

short largestSideStampNo() {
    short most = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) most = std::max(most, (**o).stampNo);
    return most;
}

// A stamp number no stamp and no object of the side uses yet.
short freshStampNo() {
    return std::max<short>(getNewShapeNoMax(), short(largestSideStampNo() + 1));
}

// pendStampName, with "+" appended while a stamp bears it.
std::string uniqueStampName() {
    std::string name = pendStampName;
    while (name.size() < sizeof pendStampName - 1 && checkDoubleBoxingStampName(name.c_str(), nullptr))
        name += '+';
    return name;
}

Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

bool insideRect(const Rect& r, const Rect& limit) {
    return r.top >= limit.top && r.left >= limit.left && r.bottom <= limit.bottom && r.right <= limit.right;
}

void refuse() {
    doError(kNCErrorList, kNCErrCannotPlace);
}

// The refused stamp frame shown where it would have gone.
void frameRefused(const Rect& r) {
    if (!gMainWin) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    const q7n::qd::SavedPort saved(port);
    PenMode(patXor);
    FrameRect(&r);
    PenNormal();
}

// A copy of the palette's stamp under the placement's name, used instead of it; the palette
// stamp keeps its number.
OBJ** copiedStamp(OBJ** stamp) {
    const std::string name = uniqueStampName();
    const short keep = (**stamp).stampNo;
    OBJ** made = addShapeObj(stamp, name.c_str());
    (**stamp).stampNo = keep;
    if (!made) return nullptr;
    (**made).rollFlag = 0;
    (**made).flags204 |= kObjFlags204NCStamp;
    return made;
}

// The stamp's pictures stand for the object's own: its handles go, its slots stay (a null slot
// borrows the stamp's picture).
void dropOwnPictures(OBJ** o) {
    const long slots = std::min<long>((**o).picNum, obj::picSlotCapacity(o));
    for (long i = 0; i < slots; ++i) {
        if (PicHandle p = obj::picSlot(o, int(i))) KillPicture(p);
        obj::setPicSlotId(o, int(i), 0);
    }
}

// What a pasted object takes over from the pending object it stands for.
void takeOverPlacement(OBJ** pasted, OBJ** nc) {
    (**pasted).moveX = (**nc).moveX;
    (**pasted).moveY = (**nc).moveY;
    (**pasted).rollAngle = (**nc).rollAngle;
    (**pasted).blockNo = (**nc).blockNo;
    (**pasted).machineNo = (**nc).machineNo;
    (**pasted).kindRect = (**nc).kindRect;
    char text[256] = {};
    if (getObjInfoHandle(nc)) {
        if (!getObjInfoHandle(pasted)) setBeginningDay(pasted);
        if (getObjSymbol(nc, text)) setObjSymbol(pasted, text, 0);
        if (getObjName(nc, text)) setObjName(pasted, text);
    }
    if ((**pasted).flags & kObjFlagStampPicLocked) dropOwnPictures(pasted);
    disposeUniversalType(pasted, kPackageNameTypeUniversal);
    copyUniversalHandleType(nc, pasted, kPackageNameTypeUniversal);
}

// Pastes the stamp for one pending object at the centre of its turned frame.
void pasteFor(OBJ** o, OBJ** stamp, const Rect& frame, int taughtAngle) {
    const LongPoint stage = getRealPos();
    setRealPos(LongPoint{(**o).moveX, (**o).moveY});
    const UInt8 savedCheck = gNoCheckArea;
    gNoCheckArea = 1;
    const short savedAngle = stampAngle;
    setNowSpampCusAngle2(short(reduce360(taughtAngle - ncAngleOf(o) + getNowSpampCusAngle2())));
    const Point c = centreOf(frame);
    OBJ** pasted = StampPastes(stamp, DoublePoint{double(c.v), double(c.h)}, true);
    stampAngle = savedAngle;
    gNoCheckArea = savedCheck;
    setRealPos(stage);
    if (pasted) takeOverPlacement(pasted, o);
    (**o).flags |= kObjFlagHidden;
}

// The stamp made from the object taught on a rectangle: its picture taken when it has none, and
// turned back to the part's upright orientation.
void makeTaughtStamp(WindowRef window, OBJ** nc, short number, int taughtAngle) {
    const std::string name = uniqueStampName();
    OBJ** stamp = addShapeObj(nc, name.c_str());
    (**nc).stampNo = number;
    if (!stamp) return;
    if ((**stamp).picNum == 0) {
        (**stamp).rollAngle = (**nc).rollAngle;
        doCapture(window, stamp);
    }
    (**stamp).rollAngle = 0;
    short back = 0;
    if (taughtAngle == 90 || taughtAngle == -270)
        back = -90;
    else if (taughtAngle == 270 || taughtAngle == -90)
        back = 90;
    else if (taughtAngle == 180 || taughtAngle == -180)
        back = 180;
    if (back != 0) {
        const Rect& r = (**stamp).rect;
        doRollObj(stamp, back, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    }
    (**stamp).stampNo = number;
    (**stamp).flags |= kObjFlagStampPicLocked;
    (**stamp).flags204 |= kObjFlags204NCStamp;
    (**stamp).rollFlag = 0;
    updateShapeMenu();
    sendStampPaletteObj(stamp);
}

// Every object of the new stamp gets as many picture slots as the stamp has pictures, each empty
// (borrowing the stamp's).
void givePictureSlots(short number) {
    OBJ** stamp = getShapeObj2(number);
    if (!stamp) return;
    const short count = (**stamp).picNum;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).stampNo != number) continue;
        disposePicHandle(o);
        const long size = long(kObjBaseSize) + 4L * std::max(0, count - 1);
        SetHandleSize(reinterpret_cast<Handle>(o), size);
        if (MemError() != noErr || GetHandleSize(reinterpret_cast<Handle>(o)) != size) return;
        for (int i = 0; i < count; ++i) obj::setPicSlotId(o, i, 0);
        (**o).picNum = count;
    }
}

// The histogram stamp cannot be taught on a rectangle: its objects become plain rectangles.
void resetHistogramObjects(short partType) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!pending(o) || (**o).stampNo != partType) continue;
        (**o).kind = kKindRECT;
        (**o).defaultParam = prefs::read<SInt16>(kPrefDefaultObjParam);
        disposePicHandle(o);
    }
}

void endOfPlacement(bool placed) {
    if (!placed || candidateMode())
        q7n::ui::activeStopButton();
    else
        q7n::ui::activeRunButton();
}

} // namespace

Boolean doDcideNCRect(WindowRef, OBJ** nc) {
    auto& h = ncModeHooks();
    // Without a main window nothing would ever place the object: the run must not wait for it.
    if (!h.setNcTeachObject(nc)) return false;
    h.SetMainMode(1);
    idlecount = 0;
    q7n::ui::activePauseButton();
    q7n::ui::hiliteButton(candidateMode() ? kNCButtonCandidates : kNCButtonRect, 1);
    h.changeToTool(kToolRect);
    sendStampPalette(1);
    clearNowStampObj();
    machine::roboMKEditHooks().closeMarkerEdit();
    return true;
}

void NCIdle() {
    static OBJ** lastTurned = nullptr;
    static short lastZoom = -2;
    static double nextRedraw = 0;
    static OBJ** lastPaletteStamp = nullptr;
    static short lastJob = kNCJobPlace;
    static GWorldPtr turnedPicture = nullptr;

    OBJ** nc = ncModeHooks().ncTeachObject();
    if (!nc) return;
    const Rect tv = currentTvRect();
    Point mouse{};
    GetMouse(&mouse);
    const short tool = currentTool();
    if (candidateMode() && lastJob == kNCJobPlace && tool != kToolStamp)
        q7n::ui::hiliteButton(kNCButtonCandidates, 1);
    const short job = commandJob();
    lastJob = job;
    if (job == kNCJobEdit || !PtInRect(mouse, &tv))
        setCursor(0);
    else
        setCursor(getStampsCus(mouse));

    const SInt16 turn = pictureTurn(nc);
    const SInt16 savedNoCopy = doNotCopy2gMainWin;
    doNotCopy2gMainWin = 1;
    doSGIdle(gMainWin, turn != 0 ? kNCJobEdit : job);
    doNotCopy2gMainWin = savedNoCopy;

    if (idlecount == 2) {
        SysBeep(1);
        SysBeep(1);
        char name[256] = {};
        if (!getObjNameOrComment(nc, name)) std::snprintf(name, sizeof name, "Z%d", int((**nc).stampNo));
        std::snprintf(pendStampName, sizeof pendStampName, "%s", name);
        char line[512] = {};
        std::snprintf(line, sizeof line, getCStrings(kNCMessageList, kNCPlacePrompt), pendStampName);
        q7n::model::boardDisplay::drawMsg(line);
        DZoom2(((**nc).flags & kObjFlagZoomed) ? 1 : 0);
    }

    bool turnedShown = false;
    if (idlecount == 3 && turn != 0) {
        const short zoom = getNowDZoom2();
        const double now = double(time::microseconds()) / 1e6;
        if (nc != lastTurned || zoom != lastZoom || now >= nextRedraw || !turnedPicture) {
            lastTurned = nc;
            lastZoom = zoom;
            nextRedraw = now + kTurnedRedrawSeconds;
            if (turnedPicture) DisposeGWorld(turnedPicture);
            turnedPicture = gWorld ? rotationGWorld(gWorld, nullptr, -float(turn)) : nullptr;
            if (turnedPicture && job == kNCJobPlace && PtInRect(mouse, &tv)) {
                Rect area = tv;
                drawCrossLine(turnedPicture, &area, 0);
            }
            if (turnedPicture) gWorld2gMainWin(turnedPicture);
        }
        turnedShown = turnedPicture != nullptr;
    } else {
        ++idlecount;
    }

    gZoomRect = tv;
    if (tool == kToolStamp) {
        OBJ** stamp = getShapeObj(0);
        if (stamp != lastPaletteStamp) {
            lastPaletteStamp = stamp;
            bool zoom = false;
            if (stamp) {
                const long w = (**stamp).rect.right - (**stamp).rect.left;
                const long h = (**stamp).rect.bottom - (**stamp).rect.top;
                const long tw = tv.right - tv.left, th = tv.bottom - tv.top;
                zoom = ((**stamp).flags & kObjFlagZoomed) && w <= tw && h <= th && h <= tw && w <= th &&
                       (**stamp).kind != kKindICType;
            }
            DZoom2(zoom ? 1 : 0);
        }
    }
    if (!turnedShown) gWorld2gMainWin(nullptr);
}

Boolean PutNCObjWithPoint(WindowRef window, OBJ** nc, Point* at) {
    if (!nc) return false;
    const Rect tv = currentTvRect();
    Rect limit = tv;
    InsetRect(&limit, kPlacingInset, kPlacingInset);
    Point point{};
    if (at)
        point = *at;
    else
        GetMouse(&point);

    OBJ** stamp = currentTool() == kToolStamp ? getShapeObj(1) : nullptr;
    Rect frame{};
    bool zoomed = false;
    if (stamp) {
        frame = (**stamp).groupNo != 0 ? gCusBox : (**stamp).rect;
        const short w = short(frame.right - frame.left), h = short(frame.bottom - frame.top);
        frame.left = short(point.h - w / 2);
        frame.top = short(point.v - h / 2);
        frame.right = short(frame.left + w);
        frame.bottom = short(frame.top + h);
        if (((**stamp).flags & kObjFlagZoomed) && gVDWorld && gVDWorld != gWorld) {
            GetPortBounds(gVDWorld, &limit);
            InsetRect(&limit, kPlacingInset, kPlacingInset);
        }
        Rect turned = frame;
        const Point c = centreOf(frame);
        rollRect(c.h, c.v, getNowSpampCusAngle(), &turned);
        if (!insideRect(turned, limit)) {
            SysBeep(1);
            frameRefused(turned);
            refuse();
            return false;
        }
        // The copy has the palette stamp's frame and zoom: it is made once the placement fits, so
        // that a refused placement leaves no stamp behind.
        if (ncModeHooks().copyStampButton() && (**stamp).groupNo == 0) {
            stamp = copiedStamp(stamp);
            if (!stamp) {
                refuse();
                return false;
            }
        }
    } else {
        if (!getGrayRect(point, &frame, &limit, kGrayShapeRect)) {
            refuse();
            return false;
        }
        zoomed = getNowDZoom2() == 1;
        if (zoomed) (**nc).flags |= kObjFlagZoomed;
        if ((**nc).kind == kKindHISTs) resetHistogramObjects((**nc).stampNo);
        if (checkObjSize(&frame) != 2) {
            q7n::model::boardDisplay::updateDropFrame(false);
            refuse();
            return false;
        }
    }

    const int taught = ncAngleOf(nc);
    const short partType = (**nc).stampNo;
    const short number = stamp ? (**stamp).stampNo : freshStampNo();
    FlushEvents(mDownMask | mUpMask | keyDownMask, 0);

    const double cx = (tv.left + tv.right) / 2.0, cy = (tv.top + tv.bottom) / 2.0;
    // Pastes go to the tail of the side: the walk ends with the object that was last before them.
    // The pending objects hidden on the way must outlive the pastes that follow, which would
    // otherwise clear them with the undo state.
    OBJ** last = getTailObj();
    const bool undoWasOn = stamp && undoswitch;
    if (undoWasOn) DisableUoDo();
    std::vector<OBJ**> placed;
    for (OBJ** o = getHeadObj(); o; o = o == last ? nullptr : obj::next(o)) {
        if (!pending(o) || ((**o).flags & kObjFlagHidden) || (**o).stampNo != partType) continue;
        const int d = reduce360(ncAngleOf(o) - taught);
        Rect r = frame;
        if (const short turn = frameTurn(d)) rollRect(cx, cy, turn, &r);
        (**o).rect = r;
        (**o).flags &= ~kObjFlagPlacementPoint;
        (**o).changeBits = 0;
        (**o).rollFlag = differenceCode(d);
        if (stamp) {
            pasteFor(o, stamp, r, taught);
        } else {
            (**o).stampNo = number;
            (**o).flags |= kObjFlagStampPicLocked;
            disposePicHandle(o);
            if (o == nc) makeTaughtStamp(window, nc, number, taught);
            placed.push_back(o);
        }
    }
    if (undoWasOn) EnableUndo();
    if (!stamp) {
        for (OBJ** o : placed) {
            if (zoomed) (**o).flags |= kObjFlagZoomed;
            (**o).rollFlag = ownAngleCode(reduce360(ncAngleOf(o)));
        }
        givePictureSlots(number);
    }
    ++upeddata;
    return true;
}

Boolean PutNCObj(WindowRef window, OBJ** nc) {
    return PutNCObjWithPoint(window, nc, nullptr);
}

void NCHandleMouseDown(Point where, int) {
    auto& h = ncModeHooks();
    // Another window in front only comes forward; the click places nothing.
    if (gMainWin != nullptr && FrontWindow() != gMainWin) {
        h.selectClickedWindow(where);
        return;
    }
    OBJ** nc = h.ncTeachObject();
    Point local = where;
    if (CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr) {
        const q7n::qd::SavedPort saved;
        SetPort(port);
        GlobalToLocal(&local);
    }
    const Rect tv = currentTvRect();
    if (PtInRect(local, &tv)) {
        if (!nc) return;
        const bool copyState = h.copyStampButton();
        const short job = commandJob();
        Point at = local;
        if (!(job == kNCJobPlace && currentTool() == kToolStamp) && (job == kNCJobEdit || candidateMode())) {
            const SInt16 turn = dragTurn(nc);
            gNCAngle = turn;
            Rect r{};
            if (getSelectRect(local, &r, &tv, 1, 0, 45) == kSelectNone) {
                gNCAngle = 0;
                return;
            }
            if (turn != 0) {
                DoublePoint c{(r.top + r.bottom) / 2.0, (r.left + r.right) / 2.0};
                fRollPoint((tv.left + tv.right) / 2.0, (tv.top + tv.bottom) / 2.0, -turn, &c);
                fMoveRect(&r, c.h, c.v);
            }
            q7n::model::boardDisplay::updateDropFrame(false);
            const long chosen =
                viewHooks().CandidancySelectionSub(r, 1, pendStampName, SInt32(freshStampNo()), turn);
            if (chosen == 0) {
                gNCAngle = 0;
                return;
            }
            at = chosen == 1 ? centreOf(tv) : centreOf(viewHooks().getLastSelectionRect());
            h.setCopyStampButton(false);
            gNCAngle = 0;
        }
        endOfPlacement(PutNCObjWithPoint(gMainWin, nc, &at));
        h.setCopyStampButton(copyState);
        h.SetMainMode(0);
    } else {
        const short button = viewHooks().findButton(where);
        const bool tracked = (button == kNCButtonRect && !candidateMode()) || button == kNCButtonCandidates ||
                             button == kNCButtonStop;
        if (tracked && h.trackButton(button) != 0 && button == kNCButtonStop) {
            q7n::ui::activeStopButton();
            h.SetMainMode(0);
        }
    }
    gNCAngle = 0;
}

short NCHandleKeyDown(EventRecord& event) {
    // Command keys belong to the menus.
    if (event.modifiers & cmdKey) return 0;
    const short c = short(event.message & charCodeMask);
    const UInt8 key = UInt8((event.message & keyCodeMask) >> 8);
    if (c == kReturnChar && currentTool() == kToolStamp) {
        auto& h = ncModeHooks();
        Point centre = centreOf(currentTvRect());
        endOfPlacement(PutNCObjWithPoint(gMainWin, h.ncTeachObject(), &centre));
        h.SetMainMode(0);
    } else if (c == kF1Char && key == kF1Key) {
        ffDZoom2();
    }
    return 0;
}

Boolean JointShape(Boolean) {
    gAutoDealed = 0;
    if (!gJointToAllObj)
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if (pending(o) && !getObjInfoHandle(o)) setBeginningDay(o);
    OBJ** check = gJointToAllObj ? getHeadObj() : nullptr;
    if (!gJointToAllObj)
        for (OBJ** o = getHeadObj(); o && !check; o = obj::next(o))
            if (pending(o)) check = o;
    // Without an object there is nothing the join could be checked on: the step ends as for an
    // object without information record.
    if (!check || checkDataSize(check) != kObjInfoSize) return true;
    auto& teach = ncTeachServices();
    const long joined = teach.Open_VuzoNCJoin(0);
    if (joined == 2) gAutoDealed = 1;
    if (joined != 1) return false;
    if (candidateMode()) return teach.ShowMessageOfStartTeaching() == 2 ? 2 : 1;
    return true;
}

void registerNCPlacement() {
    inspection::boardViewPort().doDcideNCRect = [](WindowRef window, OBJ** nc) {
        return doDcideNCRect(window, nc);
    };
}

} // namespace q7n::boardview
