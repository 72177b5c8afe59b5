/*
 * Turns mouse input into stage moves, and so moves the view. A point becomes an area number, then
 * a move code that limitCheck passes or refuses, and moveScreenPich turns that code into one Iptp
 * step. walker2 serves the press and leaves its code and tick in gDeltaCusMem and
 * gLastPichMoveTick; adjustObjCus reads both later to repeat the move while the button stays down.
 * walkRound bypasses the codes and feeds Iptp the mouse's own movement, or gathers a spread for
 * expandScreen.
 */
#include "editor/boardview/view_navigation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/up_down_button.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/preview_strip.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/marker_objects.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/duplicate.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/log/message_strings.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::boardview::NavigationHooks)

namespace q7n::boardview {

SInt16 gObjHitPart = 0;
// While this is set, adjustWalkCus does not pan, so a zoomed view stays still after a pitch move
// until the mouse has left the areas.
Boolean gPitchMoved = false;
// Doubles as the sign that a press may still repeat: adjustObjCus clears it when it finds the
// button up over an area, or when its repeat loop ends.
SInt16 gDeltaCusMem = 0;
UInt32 gLastPichMoveTick = 0;

namespace {

// The auto-scroll timer of the zoomed view: the tick its panning period starts.
UInt32 gWalkTimer = 0;
// Ticks from entering a move area to the start of the zoomed view's panning, and the end of a
// panning period (then it restarts, so it pauses as long again).
constexpr long kPanDelay = 60;
// Counted from gWalkTimer, which is set kPanDelay ticks ahead: the count starts at -60, panning
// runs from 2 to 179, and at 180 the timer is set ahead again.
constexpr long kPanFirst = 2;
constexpr long kPanLast = 179;
// A held press repeats its pitch move after this many ticks.
constexpr UInt32 kRepeatTicks = 31;
// How far outside a rectangle a drag must go before the view scrolls.
constexpr short kScrollMargin = 20;

// The move with its own speed on machines with a door: the preference record's speed mode and
// the distance it takes.
constexpr std::size_t kPrefDistanceSpeed = 706;
constexpr std::size_t kPrefSlowDistance = 1306;
constexpr SInt32 kPitchSpeedMode = 1;
constexpr SInt32 kPitchSpeed = 6000;
// The board put position's Y, which the hand drag never reaches on the desktop machine.
constexpr std::size_t kPrefBoardPutY = 52;

// Machine flags: the door (bit 6) and the eject (bit 4).
constexpr SInt32 kFlagDoor = 0x40;
constexpr SInt32 kFlagEject = 0x10;
// Where the stage stands at the board put position.
constexpr SInt16 kAtPutPosition = 4;

// Keys of the group 32-63 that the handlers read besides the named ones.
constexpr UInt32 kKeyMaskTab = 0x0100;
// The flag bit that keeps an object's active-cell mark across the cell map's redraw after a drag.
constexpr UInt32 kObjFlagWalkKeptActiveCell = 0x80000000;

// Cursors.
constexpr short kCursorWholeDrag = 155;
constexpr short kCursorCellDrag = 154;
constexpr short kCursorHorizontal = 177;
constexpr short kCursorVertical = 178;
constexpr short kCursorMapScaled = 156;
constexpr short kCursorMapZoom = 171;
// The cell-edit group's item of the map zoom.
constexpr short kCellEditZoomItem = 11;
// The caution list of the spread.
constexpr short kSpreadList = 133;
constexpr short kSpreadItem = 2;

struct Direction {
    int x;
    int y;
};

// The stage's direction of each move code, 130 to 137.
constexpr Direction kDirections[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

bool isMoveCode(SInt16 code) {
    return code >= kMoveLeft && code <= kMoveBottomLeft;
}

// Only for codes that passed isMoveCode; others would index outside the table.
Direction directionOf(SInt16 code) {
    return kDirections[code - kMoveLeft];
}

// The desktop machine of the F motion board with a door, without an in-line conveyor or eject.
bool desktopWithDoor() {
    // Both bits are masked, but only the door may remain: flags 0x42 give 0x40 and pass, while
    // 0x50 keeps the eject bit and fails.
    return gMMCBIsMQ7NF != 0 && GetVelkoraInlineType() == 0 &&
           (gMachineFlags & (kFlagDoor | kFlagEject)) == kFlagDoor;
}

// The screen pitch in stage units.
LongPoint screenPitch() {
    // The preferences are percentages of the TV picture: 640 pixels at 80 give a pitch of 512
    // pixels. The multiplication comes first because 80 / 100 in integers would be 0.
    const Rect tv = currentTvRect();
    const long w = long(tv.right - tv.left) * prefs::read<SInt32>(kPrefUsableTvWidth) / 100;
    const long h = long(tv.bottom - tv.top) * prefs::read<SInt32>(kPrefUsableTvHeight) / 100;
    if (gWorld == gVDWorld) return LongPoint{SInt32(pixelToRealZoom(w)), SInt32(pixelToRealZoom(h))};
    return LongPoint{SInt32(pixelToReal(w)), SInt32(pixelToReal(h))};
}

LongPoint pitchMove(SInt16 code) {
    const LongPoint p = screenPitch();
    const Direction d = directionOf(code);
    return LongPoint{SInt32(d.x * p.h), SInt32(d.y * p.v)};
}

// Relies on walk being ordered by code, with kMoveLeft at index 0.
Point areaCentre(SInt16 code) {
    const Rect& r = walk[std::size_t(code - kMoveLeft)].rect;
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The move area on the side of the rectangle the point lies beyond, 0 inside.
SInt16 sideArea(Point pt, const Rect& r) {
    // Left and right are tested first, so a point beyond a corner gives a side area, never a
    // diagonal one.
    if (pt.h < r.left) return kMoveLeft;
    if (pt.h >= r.right) return kMoveLeft + 1;
    if (pt.v < r.top) return kMoveLeft + 2;
    if (pt.v >= r.bottom) return kMoveLeft + 3;
    return 0;
}

void redrawCellMap() {
    q7n::model::boardDisplay::updateMap();
}

bool keyHeld(UInt32 mask) {
    return checkKey(mask) != 0;
}

// The cursor of an object's hit part; 0 leaves the cursor as it is.
short partCursor(OBJ** obj, short part) {
    switch (part) {
    case 1:
        if (keyHeld(kKeyMaskOption)) return keyHeld(kKeyMaskShift) ? 153 : 152;
        if ((**obj).kind == kKindPACK && ((**obj).flags204 & kObjFlags204PackEdit)) return 190;
        return 146;
    case 2:
    case 10:
    case 12:
    case 1004:
        return 147;
    case 3:
        return 151;
    case 4:
    case 18:
        return 158;
    case 5:
    case 6:
        return 162;
    case 7:
    case 8:
        return 168;
    case 9:
        return 179;
    case 19:
    case 20:
        return 186;
    case 21:
        return 187;
    case 22:
        return 194;
    default:
        return 0;
    }
}

// A pack shows only its body (1), its name (3), its turning handles (7, 8) and its link (22).
short packPart(short part) {
    switch (part) {
    case 1:
    case 3:
    case 7:
    case 8:
    case 22:
        return part;
    default:
        return 0;
    }
}

// The field an object may be placed in: the live frame world for a zoomed object, else the board
// image world.
Rect objectField(OBJ** obj) {
    Rect field{};
    // A zoomed object falls back to gWorld while gVDWorld is null. With no world the field stays
    // empty, and expandScreen leaves an object with an ordinary frame where it is.
    GWorldPtr world = ((**obj).flags & kObjFlagZoomed) && gVDWorld ? gVDWorld : gWorld;
    if (world) GetPortBounds(world, &field);
    return field;
}

bool insideRect(const Rect& r, const Rect& field) {
    return r.left >= field.left && r.top >= field.top && r.right <= field.right && r.bottom <= field.bottom;
}

// The spread frames of the active cell's objects, as drawn with the exclusive-or pen.
void frameSpread(const std::vector<Rect>& frames) {
    // Exclusive-or drawing undoes itself: a second call with the same frames erases them, so the
    // caller must keep the exact list it drew.
    PenMode(patXor);
    for (const Rect& r : frames) FrameRect(&r);
    PenMode(patCopy);
}

std::vector<Rect> spreadFrames(Point start, double scaleX, double scaleY) {
    std::vector<Rect> out;
    const bool zoomed = getNowDZoom2() == 1;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagActiveCell) || obj::isMarker(o)) continue;
        Rect r = (**o).rect;
        const Point c{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
        const Point to{spreadPlace(c.v, start.v, scaleY), spreadPlace(c.h, start.h, scaleX)};
        OffsetRect(&r, short(to.h - c.h), short(to.v - c.v));
        if (zoomed) GetZoomUnZoomFrame(&r, 0);
        out.push_back(r);
    }
    return out;
}

} // namespace

SInt16 dragAxis(Point start, Point mouse) {
    const int dh = std::abs(mouse.h - start.h), dv = std::abs(mouse.v - start.v);
    // Returning 0 lets walkRound ask again at the next step. A tie counts as vertical: 5 across
    // and 3 down is horizontal, 4 and 4 is vertical.
    if (dh == 0 && dv == 0) return 0;
    return dh > dv ? kDragHorizontal : kDragVertical;
}

double spreadScale(short size, short start, short mouse) {
    // With a size of 640, a press at 300 and the mouse at 460, this is (320 + 160) / 320 = 1.5.
    // Dragging back by half the size gives 0, and farther back the scale turns negative and
    // mirrors the places. The size must not be 0.
    const double half = double(size) / 2;
    return (half + double(mouse - start)) / half;
}

short spreadPlace(short c, short start, double scale) {
    // With start 100 and scale 1.5, 103 goes to 104 and 97 to 96: the offset of 4.5 is cut to 4 on
    // both sides.
    return short(start + long(std::trunc(double(c - start) * scale)));
}

SInt16 GetWalkFrameNo(Point pt) {
    const Rect tv = currentTvRect();
    // The picture is tested first, so a point in it gives 0 even if a move area overlaps it there.
    if (PtInRect(pt, &tv)) return 0;
    for (std::size_t i = 0; i < walk.size(); ++i)
        if (PtInRect(pt, &walk[i].rect)) return SInt16(i + 1);
    return 0;
}

SInt16 limitCheck(SInt16 code) {
    if (!isMoveCode(code)) return code;
    const LongPoint d = pitchMove(code);
    bool possible = false;
    // At the put position only codes 132 and 133 can pass on this machine; horizontal and diagonal
    // moves are refused without asking LimitPtp.
    if (desktopWithDoor()) {
        const bool atPut = gMyPosition == kAtPutPosition;
        switch (code) {
        case 132:
            possible = LimitPtp(d.h, d.v, 1);
            break;
        case 133:
            possible = atPut ? LimitPtp(d.h, d.v) : LimitPtp(d.h, d.v, 1);
            break;
        case 130:
        case 131:
            possible = !atPut && LimitPtp(d.h, d.v);
            break;
        default:
            possible = !atPut && LimitPtp(d.h, d.v, 1);
            break;
        }
    } else {
        possible = LimitPtp(d.h, d.v);
    }
    return possible ? code : kMoveRefused;
}

SInt16 moveScreenPich(SInt16 code) {
    if (!isMoveCode(code)) return 0;
    const LongPoint d = pitchMove(code);
    // Iptp takes only the distance, so the pitch speed is lent to it through the preference
    // record. Nothing may return between these writes and the restoring ones, or the lent values
    // would stay in the preferences.
    if (gMachineFlags & kFlagDoor) {
        const SInt32 mode = prefs::read<SInt32>(kPrefDistanceSpeed);
        const SInt32 speed = prefs::read<SInt32>(kPrefSlowDistance);
        prefs::write<SInt32>(kPrefDistanceSpeed, kPitchSpeedMode);
        prefs::write<SInt32>(kPrefSlowDistance, kPitchSpeed);
        Iptp(d.h, d.v);
        prefs::write<SInt32>(kPrefDistanceSpeed, mode);
        prefs::write<SInt32>(kPrefSlowDistance, speed);
    } else {
        Iptp(d.h, d.v);
    }
    // Set whatever Iptp answered, and the code is returned likewise, so a caller that needs to
    // know whether the move is possible asks limitCheck first.
    gPitchMoved = true;
    return code;
}

SInt16 adjustWalkCus(Point pt, Boolean setCur) {
    const SInt16 n = GetWalkFrameNo(pt);
    const UInt32 now = time::ticks();
    if (n == 0) gPitchMoved = false;
    // The timer is pushed ahead on each call outside the areas, so the delay counts from entering
    // one. With gIsHeadFixedType set the result is 0 everywhere, which also keeps walker2 from
    // moving the stage.
    if (n == 0 || gIsHeadFixedType) {
        gWalkTimer = now + kPanDelay;
        return 0;
    }
    if (!gPitchMoved) {
        if (getNowDZoom2() == 1) {
            // The signed difference is negative during the delay and stays right when the tick
            // counter wraps. Unsigned, the delay would look like a value far beyond kPanLast.
            const long t = long(std::int32_t(now - gWalkTimer));
            if (t > kPanLast)
                gWalkTimer = now + kPanDelay;
            else if (t >= kPanFirst && !Button())
                navigationHooks().ScreenTrackingAuto(n);
        } else {
            gWalkTimer = now + kPanDelay;
        }
    }
    const SInt16 code = limitCheck(walk[std::size_t(n - 1)].code);
    if (setCur) setCursor(code);
    return code;
}

SInt16 walker2(Point pt, Boolean setCur) {
    const SInt16 code = adjustWalkCus(pt, setCur);
    // When PELVAR_Safety() answers nonzero, the code is still returned, but the stage,
    // gDeltaCusMem and the tick stay as they were.
    if (isMoveCode(code) && PELVAR_Safety()) return code;
    // A code that is no move code goes through too: moveScreenPich returns 0 for it, which clears
    // gDeltaCusMem so that no repeat starts.
    gDeltaCusMem = moveScreenPich(code);
    if (gDeltaCusMem != 0) gLastPichMoveTick = time::ticks();
    invalTv = 1;
    return code;
}

SInt16 walker(Point pt) {
    const SInt16 code = walker2(pt, true);
    // A nonzero code counts as a handled press even if the stage stood still, so the selection and
    // the undo are dropped then as well.
    if (code != 0) {
        resetSelObj();
        redrawCellMap();
        clearUndo(nullptr);
        return code;
    }
    if (gSelObj == nullptr && PtInRect(pt, &gPreviewRect))
        return navigationHooks().DragScreenMap(pt, gPreviewRect);
    return 0;
}

Boolean outWindowWalkerSub(Point pt, const Rect* r) {
    return sideArea(pt, *r) != 0;
}

Boolean outWindowWalkerSub2(Point* pt, const Rect* r) {
    Rect grown = *r;
    InsetRect(&grown, -kScrollMargin, -kScrollMargin);
    // With the right edge at 640, a point at 659 is still tolerated and 660 is outside. Beyond the
    // grown rectangle a point is also beyond the original one, so sideArea cannot give 0 here.
    if (PtInRect(*pt, &grown)) return false;
    *pt = areaCentre(sideArea(*pt, *r));
    return true;
}

Boolean outWindowWalker(Point pt, const Rect* r) {
    if (!outWindowWalkerSub(pt, r)) return false;
    // A point outside the rectangle but in no move area gives code 0: the stage stays put and the
    // result is still true.
    walker2(pt, false);
    return true;
}

void adjustObjCus(SInt16 mode, Point pt) {
    mouseUpDownCamButton(pt);
    const SInt16 code = adjustWalkCus(pt, true);
    if (code != 0) {
        if (!Button()) {
            gDeltaCusMem = 0;
            return;
        }
        const SInt16 n = GetWalkFrameNo(pt);
        // The first repeat needs the mouse in the area whose move was made and 31 ticks since that
        // move. The unsigned difference stays right when the counter wraps.
        if (gDeltaCusMem == 0 || n == 0 || walk[std::size_t(n - 1)].code != gDeltaCusMem ||
            time::ticks() - gLastPichMoveTick < kRepeatTicks)
            return;
        // The cursor shown during a repeat lies 8 above the move code: 138 for code 130.
        setCursor(short(gDeltaCusMem + 8));
        // StillDown ends with this press even if another follows at once. The limit is checked
        // before each step because the last one moved the stage; at the limit the loop idles until
        // release. Steps here no longer wait for kRepeatTicks.
        while (StillDown()) {
            if (limitCheck(gDeltaCusMem) == kMoveRefused)
                setCursor(kMoveRefused);
            else
                moveScreenPich(gDeltaCusMem);
            doSGIdleIdle2();
            time::sleepTicks(1);
        }
        setCursor(code);
        gDeltaCusMem = 0;
        return;
    }

    OBJ** found = nullptr;
    // Over a move area the function has returned before this, so gObjHitPart and gHitObj keep
    // their previous values there.
    gObjHitPart = 0;
    if (mode == 1 || mode == 2) {
        short part = 0;
        found = findObj(pt, &part);
        gObjHitPart = found ? part : 0;
    }
    gHitObj = found;
    if (found) {
        // The pack filter affects only the cursor; gObjHitPart keeps the part that findObj
        // reported.
        const short part = (**found).kind == kKindPACK ? packPart(gObjHitPart) : gObjHitPart;
        if (const short cursor = partCursor(found, part); cursor != 0) setCursor(cursor);
        return;
    }

    const Rect tv = currentTvRect();
    auto& nav = navigationHooks();
    if (PtInRect(pt, &tv)) {
        if (mode == 2) {
            short cursor = getStampsCus(pt);
            if (cursor == 0) {
                const bool repeat = gCustomSW != 0;
                cursor = keyHeld(kKeyMaskTab) ? (repeat ? 161 : 160) : (repeat ? 157 : 150);
            }
            setCursor(cursor);
        } else {
            nav.setJobCus(mode);
        }
        return;
    }
    const Rect map = nav.cellMapRect();
    if (PtInRect(pt, &map) && nav.cellEditHiliteItem() == kCellEditZoomItem)
        setCursor(EmptyRect(&gMapScaleRect) ? kCursorMapZoom : kCursorMapScaled);
    else
        setCursor(0);
}

void walkRound(WindowRef window, Point start, SInt32 takeObjects) {
    if (gIsHeadFixedType) return;
    // Paired with toOnScreen at the end, as the clip saved below is with SetClip and DisposeRgn,
    // so there must be no return in between.
    toOffScreen(0);
    bool whole = false;
    if (takeObjects) {
        if (keyHeld(kKeyMaskCommand)) {
            whole = true;
            redrawCellMap();
            setCursor(kCursorWholeDrag);
        } else {
            // The flag is raised for this one redraw only, then gets its former value back.
            const Boolean kept = gkSelectCellDraw;
            gkSelectCellDraw = true;
            redrawCellMap();
            gkSelectCellDraw = kept;
            setCursor(kCursorCellDrag);
        }
    }
    // Read once, so the drag stays a spread or a stage move until release, whereas Shift and Tab
    // are read during the drag.
    const bool spread = keyHeld(kKeyMaskControl);
    const Rect tv = currentTvRect();
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    ClipRect(&tv);
    clearUndo(nullptr);
    double scaleX = 1, scaleY = 1;
    const double width = tv.right - tv.left, height = tv.bottom - tv.top;

    SInt16 axis = 0;
    Point last = start, mouse = start;
    bool moved = false;
    std::vector<Rect> drawn;
    while (Button()) {
        GetMouse(&mouse);
        // Once chosen, the axis holds even after Shift is released. If Shift comes midway, the
        // free coordinate returns to the start's: from 100 dragged to 110, the next step moves it
        // back by 10.
        if (keyHeld(kKeyMaskShift) && axis == 0) {
            axis = dragAxis(start, mouse);
            if (axis != 0) setCursor(axis == kDragHorizontal ? kCursorHorizontal : kCursorVertical);
        }
        // The locked coordinate stays the start's, so the drag never moves along it.
        if (axis == kDragHorizontal) mouse.v = start.v;
        if (axis == kDragVertical) mouse.h = start.h;

        invalTv = 1;
        if (spread && gWorld != gVDWorld && getNowDZoom2() == 1) DZoom2(0);
        // The order matters: the encoder command is sent only for these two video kinds without
        // Tab, and the camera offset is set only if it succeeds.
        if ((isPCIVideo == 2 || isPCIVideo == 4) && !keyHeld(kKeyMaskTab) && WriteEncoderCommand())
            SetCameraOffsetWithReading(true);
        doSGIdle(window, 3);

        if (mouse.h == last.h && mouse.v == last.v) {
            time::sleepTicks(1);
            continue;
        }
        if (!spread) {
            const LongPoint before = getRealPos();
            setPosUndo(before.h, before.v);
            // Stage steps are measured from the last position, while the spread below is measured
            // from the start.
            const long dx = pixelToRealZoom(long(mouse.h - last.h));
            const long dy = pixelToRealZoom(long(mouse.v - last.v));
            bool shift = false;
            if (desktopWithDoor() && before.v + dy >= prefs::read<SInt32>(kPrefBoardPutY))
                shift = true; // the move is skipped
            else
                shift = Iptp(dx, dy);
            if (takeObjects && shift) updatePosition(before, short(whole ? 1 : 0));
            moved = true;
        } else {
            scaleX = spreadScale(short(width), start.h, mouse.h);
            scaleY = spreadScale(short(height), start.v, mouse.v);
            // The old frames must be erased before the list is replaced, or their exclusive-or
            // traces would stay on the picture.
            frameSpread(drawn);
            drawn = spreadFrames(start, scaleX, scaleY);
            frameSpread(drawn);
        }
        // The movement counts as used up even if Iptp refused it, so a refused distance is not
        // made up later.
        last = mouse;
    }
    // Erased before the clip is restored, so that the same pixels are touched as when the frames
    // were drawn.
    frameSpread(drawn);
    SetClip(savedClip);
    DisposeRgn(savedClip);

    if (spread && (mouse.h != start.h || mouse.v != start.v)) {
        char text[256] = {};
        // The list string is the format, so it must take exactly two doubles, across first and
        // then down. The 256-byte buffer limits the text to the 255 characters a Str255 holds.
        std::snprintf(text, sizeof text, getCStrings(kSpreadList, kSpreadItem), scaleX, scaleY);
        Str255 message{}, none{};
        CopyCStringToPascal(text, message);
        if (doCaution2(message, none) == 1) expandScreen(start, scaleX, scaleY);
    }
    if (moved) {
        resetSelObj();
        updateMarker();
        if (!takeObjects || whole) {
            redrawCellMap();
        } else {
            // The redraw may change the active-cell marks, so each is parked in the spare bit and
            // put back afterwards. The bit is cleared again so that the next drag does not find
            // old marks.
            for (OBJ** o = getHeadObj(); o; o = obj::next(o))
                if ((**o).flags & kObjFlagActiveCell) (**o).flags |= kObjFlagWalkKeptActiveCell;
            redrawCellMap();
            for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
                if ((**o).flags & kObjFlagWalkKeptActiveCell)
                    (**o).flags |= kObjFlagActiveCell;
                else
                    (**o).flags &= ~UInt32(kObjFlagActiveCell);
                (**o).flags &= ~kObjFlagWalkKeptActiveCell;
            }
        }
    }
    toOnScreen(window);
}

void expandScreen(Point centre, double scaleX, double scaleY) {
    clearUndo(nullptr);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (obj::isMarker(o)) continue;
        Rect r = (**o).rect;
        const Point c{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
        const long dh = spreadPlace(c.h, centre.h, scaleX) - c.h;
        const long dv = spreadPlace(c.v, centre.v, scaleY) - c.v;
        OffsetRect(&r, short(dh), short(dv));
        // An object that would leave its field stays where it is, while the others still spread.
        if (!insideRect(r, objectField(o))) continue;
        // The copy must be made before OffsetObj, while the object still has its old place. If it
        // fails the spread stops, and objects already moved stay moved.
        if (!makeClone(o)) return;
        OffsetObj(o, dh, dv);
    }
}

} // namespace q7n::boardview
