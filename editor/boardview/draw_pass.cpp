/*
 * Walks the current side's object list once per redraw, refreshes links, numbers and flags in the
 * records, and draws the objects that reach the TV picture. drawObjToWorld calls drawObj, which
 * works out each frame in view coordinates and hands it with a mode to DrawObjFrame2 for colour,
 * pen, label and shape. The list bookkeeping sits ahead of the loop's continue statements, so
 * objects that are not drawn are updated too. The gNow globals are reset when a pass starts and
 * overwritten for each mode 1 object, so the last one drawn decides them.
 */
#include "editor/boardview/draw_pass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "camera/live_view_step.h"
#include "camera/up_down_button.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/matching/ocr_check.h"
#include "checks/measure/length_drawing.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/offset_line.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/view_zoom.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/long_rect.h"
#include "platform/qd/marks.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

LongPoint gNowScreenPoint{0, 0};
// While this is 0 after a pass, gNowScreenPoint still holds the stage position and the block
// values are zero.
UInt8 gNowScreenTrue = 0;
SInt16 gNowBlockNo = 0;
SInt32 gNowMovePointZ_Block = 0;
SInt16 gNowBlockFlag = 0;
SInt32 gExist3DInspectionFrame = 0;
UInt8 gSensorAdjustmentMode = 0;

SInt32 gPassRunIdle = 0;

namespace q7n::boardview {

namespace {

using namespace draw;

constexpr UInt32 kCapsLockMask = 0x2;

bool zoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

bool isVariation(OBJ** o) {
    return (obj::get<UInt8>(o, kObjVariationByte) & 0x8) != 0;
}

// The running number of an object by the numbering rules; nullopt keeps its number untouched.
long numberFor(OBJ** o, long& count, bool lotAutoPreservation) {
    // A negative kind is its own number and leaves the count alone. With count at 4, a kind up to
    // 31 that is not a coded PACK returns 5; a coded PACK returns 5 only under lot
    // auto-preservation, else 0 with count still 4.
    const SInt16 kind = (**o).kind;
    const bool codePack = kind == kKindPACK && obj::get<SInt16>(o, kObjPackCode) != 0;
    if (kind < 0) return kind;
    if ((kind <= 31 && !codePack) || kind == kKindSLBL || kind == kKindFLXD || kind == kKindEP)
        return ++count;
    if (lotAutoPreservation && (codePack || isBarcodeObject(o))) return ++count;
    return 0;
}

// The parts of a record the pass reads and writes, asked for ahead of use.
void prefetchRecord(OBJ** o) {
    // The 1 passed to the prefetch asks for the cache lines for writing, since the walk stores
    // into the records. It is only a hint and changes no result.
    const char* p = reinterpret_cast<const char*>(*o);
    for (std::size_t off : {std::size_t(0), std::size_t(64), std::size_t(kObjPrev), std::size_t(kObjIconByte),
                            std::size_t(kObjVariationByte)})
        __builtin_prefetch(p + off, 1);
}

bool sect(const Rect& a, const Rect& b) {
    Rect out;
    return SectRect(&a, &b, &out);
}

Point centre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The suppressed-drawing message, read once.
const std::string& capsLockText() {
    static const std::string text = res::indString(139, 1).value_or(std::string());
    return text;
}

// The label of a judged object at its place in the frame.
void drawLabel(OBJ** o, const Rect& r, SInt16 kind) {
    char label[32];
    resultLabel(SInt16((**o).ngCode & 0xFF), (**o).score, label);
    Point at{};
    const bool rotRect = (**o).rollRectFlag != 0;
    if ((**o).rollAngle == 0 || rotRect || kind == kKindLBADM) {
        at = Point{short(r.top + 12), short(r.left + 3)};
        // The two shifts add up, so a label with both starts at r.left + 27. A rotated rectangle
        // discards them and centres the text instead.
        if (obj::get<UInt8>(o, kObjIconByte) & 0x4) at.h = short(at.h + 12);
        if (kind == kKindHISTs) at.h = short(at.h + 12);
        if (rotRect) {
            const Point c = centre(r);
            at = Point{c.v, short(c.h - draw::textWidth(label) / 2)};
        }
    } else {
        const Point c = centre(r);
        at = Point{c.v, short(c.h - draw::textWidth(label) / 2)};
    }
    if (prefs::read<UInt8>(kPrefLabelStyle) & 0x1) {
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        Str255 s;
        // drawWhiteBackStr takes a Pascal string, so the length byte goes first; a label has at
        // most 31 characters and fits.
        s[0] = static_cast<unsigned char>(std::strlen(label));
        std::memcpy(s + 1, label, s[0]);
        drawWhiteBackStr(at, s);
    } else {
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
        draw::drawText(at, label);
    }
}

bool labelledKind(SInt16 kind) {
    return (kind >= 0 && kind <= 4) || kind == kKindCELLA || kind == kKindST05 || kind == kKindIcon133 ||
           kind == kKindIcon134 || kind == kKindKADO;
}

} // namespace

// Codes 2 to 6 have fixed letters; any other code shows the score, so code 0 with percent 87 gives
// "87%".
void resultLabel(SInt16 code, SInt32 percent, char out[32]) {
    switch (code) {
    case 2:
        std::snprintf(out, 32, "H?");
        break;
    case 3:
        std::snprintf(out, 32, "S-");
        break;
    case 4:
        std::snprintf(out, 32, "S+");
        break;
    case 5:
        std::snprintf(out, 32, "L-");
        break;
    case 6:
        std::snprintf(out, 32, "L+");
        break;
    default:
        std::snprintf(out, 32, "%ld%%", long(percent));
        break;
    }
}

bool nearDiagonal(int angle) {
    // 49 passes (49 - 45 = 4) and so does 135 (remainder 45), while 130 leaves 40, five away from
    // 45, and fails.
    return angle != 0 && std::abs(angle % 90 - 45) <= 4;
}

void drawObjToWorld(CGrafPtr port) {
    bool drawn = false;
    {
        // The inner block ends the saved-world scope before the position meter is drawn.
        const q7n::qd::SavedGWorld saved(port);
        if (gSensorAdjustmentMode == 0) ::drawUpDownCamButton(port);
        drawn = drawObj(port);
    }
    if (!drawn) drawPositionMeter(passHooks().mouse());
}

bool drawObj(CGrafPtr port) {
    const std::string& suppressed = capsLockText();
    const LongPoint P = getRealPos();
    // These resets come before the early returns, so a pass that draws nothing does not leave the
    // previous pass's field values behind.
    gNowScreenPoint = P;
    gNowScreenTrue = 0;
    gNowBlockNo = 0;
    gNowMovePointZ_Block = 0;
    gNowBlockFlag = 0;
    gDebugCellAid2 = 0;
    gExist3DInspectionFrame = 0;

    if (gSide > 1) return false;
    const q7n::qd::SavedGWorld saved(port);
    const Rect tv = currentTvRect();
    if (checkKey(kCapsLockMask)) {
        const RGBColor red{0xFFFF, 0, 0}, black{0, 0, 0};
        RGBForeColor(&red);
        draw::drawText(Point{short(tv.top + 12), short(tv.left + 3)}, suppressed.c_str());
        RGBForeColor(&black);
        return false;
    }

    const short z = getNowDZoom2();
    TextSize(9);
    TextFont(1);
    // The caller's clip is put back and this region disposed after the loop, so a return added in
    // between would leak the region and leave the port clipped to the picture.
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    ClipRect(&tv);
    framePensize();
    PenPat(&kQDBlack);

    // The field windows around the stage, in board units.
    const SInt32 R = resolution();
    // A picture 640 wide at resolution 20 gives xw = 32000: nearWin then reaches 16000 to either
    // side of P and wideWin 32000. Zero resolution is caught here to avoid the division.
    const SInt32 xw = R ? SInt32((tv.right - tv.left) * 1000L / R) : 0;
    const SInt32 yw = R ? SInt32((tv.bottom - tv.top) * 1000L / R) : 0;
    const LongRect nearWin{P.h - xw / 2, P.v - yw / 2, P.h + xw / 2, P.v + yw / 2};
    const LongRect wideWin{P.h - xw, P.v - yw, P.h + xw, P.v + yw};
    const Point tc = centre(tv), zc = centre(gZoomRect);
    // Offset from the zoom rectangle's centre to the picture's centre, applied to frames in the
    // zoomed view when the board world is not the live frame.
    const short sh = short(tc.h - zc.h), sv = short(tc.v - zc.v);
    const bool liveWorld = boardWorldIsLiveFrame();
    const bool lotAuto = ::isLotAutoPreservationAvailable();
    const bool markingEdit = (::getMarkingEdit() != 0);
    long count = 0;
    struct FieldShift {
        bool valid = false;
        LongPoint from{0, 0};
        unsigned char flag = 0;
        long ph = 0, pv = 0;
    } shift;

    // The walk keeps two objects of look-ahead whose records are fetched early: on a program of
    // many thousand objects the pass waits on memory, not on arithmetic. Each id is the link that
    // reached its object, so the previous-object link costs no look-up.
    OBJ** o = getHeadObj();
    OBJ** n1 = o ? obj::next(o) : nullptr;
    OBJ** n2 = n1 ? obj::next(n1) : nullptr;
    // prevId starts at 0, so the head object gets 0 as its previous link.
    UInt32 prevId = 0, id = obj::toId(o);
    for (; o; o = n1, n1 = n2, n2 = n2 ? obj::next(n2) : nullptr) {
        if (n2) prefetchRecord(n2);
        const UInt32 nextId = (**o).next;
        (**o).prev = prevId;
        // Stepping the ids before any continue keeps the previous link right for hidden and
        // distant objects as well.
        prevId = id;
        id = nextId;
        (**o).groupFlags = SInt16((**o).groupFlags & ~0x8);
        (**o).viewRect = Rect{0, 0, 0, 0};
        const SInt16 kind = (**o).kind;

        // Numbering precedes the position test, so a number does not depend on where the stage is.
        // Hidden and variation objects keep their old number and do not advance the count.
        if (!((**o).flags & kObjFlagHidden) && !isVariation(o)) setObjNumber(o, numberFor(o, count, lotAuto));
        const UInt8 icon = obj::get<UInt8>(o, kObjIconByte);
        // Outside kinds 0 to 7 only the two low bits survive, so 0x5 becomes 0x1, and the three
        // bytes after it are zeroed.
        if ((icon & 0x4) && !(kind >= 0 && kind <= 7)) {
            obj::set<UInt8>(o, kObjIconByte, UInt8(icon & 0x3));
            for (std::size_t i = 1; i <= 3; ++i) obj::set<UInt8>(o, kObjIconByte + i, 0);
        }

        LongPoint F{(**o).moveX, (**o).moveY};
        // A bad mark can lie far from its object, so these objects skip the point test and have
        // the mark's own extent tested further down.
        const bool markFlag = kind == kKindBC39 || (markingEdit && ((**o).badMarkX || (**o).badMarkY));
        const bool halfWindow = z == 1 && liveWorld && zoomed(o);
        const bool lm = (**o).universal && getUniversalHandle(o, 15) != nullptr;
        (**o).flags &= ~(kFlagCurrentField | kFlagNeighbour);

        // One point test rejects everything far away before any conversion.
        if (!markFlag && !lm && !LongPtInRect(F, halfWindow ? &nearWin : &wideWin)) continue;
        // By now a hidden object has an empty viewRect and both field flags cleared, so nothing
        // stale remains from an earlier pass.
        if ((**o).flags & kObjFlagHidden) continue;

        // The CHIP hook may alter the record's rect for this drawing; the copy is written back at
        // the end of the step, so no continue may be added in between.
        const Rect kept = (**o).rect;
        if (kind == kKindCHIP) drawKinds().setChipPartsRect(o);
        Rect r = (**o).rect;

        aidPosoition(&F);
        short state = 0;
        if (F.h == P.h && F.v == P.v) {
            (**o).flags |= kFlagCurrentField;
            if (kind == kKindCELLA && getUniversalHandle(o, 9)) gDebugCellAid2 = 1;
            if (obj::get<UInt8>(o, kObj3DInspection)) ++gExist3DInspectionFrame;
            state = 1;
        } else if (R != 0) {
            // The zoom flag of the conversion: the picture's own when the object's zoom state
            // differs from the view's, else the view's level (read once for the pass). The objects
            // of one field share the result.
            const unsigned char flag =
                (z == 0 && zoomed(o)) ? 1 : ((z == 1 && !zoomed(o)) ? 0 : (z == 1 ? 1 : 0));
            // With z at 0 or 1, flag works out as the object's own zoom state, so the shift is in
            // the object's scale. P is fixed for the pass, which makes F and flag a sufficient key
            // for reuse.
            if (!shift.valid || shift.from.h != F.h || shift.from.v != F.v || shift.flag != flag)
                shift = FieldShift{true, F, flag, realToPixelZoom(long(P.h) - F.h, flag),
                                   realToPixelZoom(long(P.v) - F.v, flag)};
            OffsetRect(&r, short(shift.ph), short(shift.pv));
            state = 2;
        }

        // The scale change follows the field shift because that shift was computed in the object's
        // own scale; doing it first would mix two scales.
        if (z == 0 && zoomed(o)) ZoomToUnZoomRect(&r);
        if (z == 1) {
            if (!zoomed(o)) UnZoomToZoomRect(&r);
            if (!liveWorld) OffsetRect(&r, sh, sv);
        }
        // Only frames from other fields are tested against the picture; an object of the current
        // field keeps state 1 even if its frame lies outside.
        if (state == 2 && !sect(r, tv)) state = 0;
        if (markFlag && state == 0) {
            const Point c = centre(r);
            long bx = realToPixelZoom((**o).badMarkX), by = realToPixelZoom((**o).badMarkY);
            // A zero offset would make the rectangle empty, and SectRect reports no overlap for an
            // empty one. From a centre of (100, 100), offsets of -30 across and 0 down give, after
            // the swap, 70 to 100 across and 100 to 101 down.
            if (bx == 0) bx = 1;
            if (by == 0) by = 1;
            Rect m{c.v, c.h, short(c.v + by), short(c.h + bx)};
            if (m.left > m.right) std::swap(m.left, m.right);
            if (m.top > m.bottom) std::swap(m.top, m.bottom);
            if (sect(m, tv)) state = 2;
        }
        // Length-measurement data counts only when neither the frame nor its bad mark brought the
        // object into the picture.
        const short mode = state != 0 ? state : (lm ? kDrawLengthMeasure : 0);
        if (mode != 0) {
            (**o).viewRect = r;
            const int angle = ((**o).rollRectFlag || kind == kKindLBADM) ? 0 : (**o).rollAngle;
            DrawObjFrame2(port, o, r, mode, angle, 0, 0);
            // What the shape drawing of other subsystems did to the list is read again.
            id = (**o).next;
            // The loop header steps to n1 and n2, so both are fetched anew in case drawing changed
            // the links after o; id must stay the id of n1.
            n1 = obj::next(o);
            n2 = n1 ? obj::next(n1) : nullptr;
        }
        if (kind == kKindCHIP) (**o).rect = kept;
    }

    PenPat(&kQDBlack);
    if (z == 1) {
        const RGBColor quarter{0x4000, 0x4000, 0x4000}, white{0xFFFF, 0xFFFF, 0xFFFF};
        frameColor(4);
        // The outermost pixel line is blended twice at about a quarter weight, reaching about 7/16
        // of the colour, while the second line stays at 1/4, which softens the inner edge.
        PenSize(2, 2);
        PenMode(blend);
        OpColor(&quarter);
        FrameRect(&tv);
        PenSize(1, 1);
        FrameRect(&tv);
        OpColor(&white);
        PenMode(patCopy);
    }
    PenSize(1, 1);
    frameColor(-1);
    SetClip(savedClip);
    DisposeRgn(savedClip);
    return true;
}

void DrawObjFrame2(CGrafPtr port, OBJ** o, Rect r, short mode, int angle, int dh, int dv) {
    if (!port || !o) return;
    SInt16 kind = (**o).kind;
    // Only the local kind changes; the record keeps kKindST05.
    if (kind == kKindST05 && (**o).poly) kind = kKindPOLY;

    // Mode 3 is drawn like mode 2 but without setting kFlagNeighbour, so that flag stays limited
    // to objects passed in as mode 2.
    if (mode == kDrawLengthMeasure) {
        frameColor(3);
        mode = kDrawOtherField;
    } else if (mode == kDrawOtherField) {
        frameColor(3);
        (**o).flags |= kFlagNeighbour;
    } else {
        gNowScreenPoint = LongPoint{(**o).moveX, (**o).moveY};
        gNowScreenTrue = 1;
        gNowBlockNo = (**o).blockNo;
        gNowMovePointZ_Block = obj::get<SInt32>(o, kObjBlockHeight);
        gNowBlockFlag = (**o).blockFlags;
        if ((**o).inspected == 1 && kind >= 0) {
            // The label goes first because drawLabel changes the foreground colour, which
            // frameColor then sets for the shape.
            if (prefs::read<SInt32>(kPrefResultLabels) == 0 && labelledKind(kind)) drawLabel(o, r, kind);
            frameColor(((**o).flags & kObjFlagNG) ? 1 : 0);
        } else {
            frameColor(zoomed(o) ? 4 : 2);
        }
        if ((**o).groupNo != 0 && ((**o).groupFlags & kObjGroupFlagStandIn)) {
            const RGBColor magenta{0xFFFF, 0, 0xFFFF};
            RGBForeColor(&magenta);
        }
    }
    framePensize();

    // A point-cross object gets the cross instead of its shape, bad-mark line and variation frame,
    // and is deselected on each draw.
    if ((**o).flags & kFlagPointCross) {
        drawMinCloss(o, &r, static_cast<unsigned char>(mode));
        (**o).flags &= ~UInt32(kObjFlagSelected);
    } else {
        if (((**o).flags & kFlagGreyPen) && kind >= 5) PenPat(&kQDGray);
        // Tests the record's angle, not the angle argument, which the pass may have set to 0.
        // Coming second, pattern 25 replaces the grey pen.
        if (nearDiagonal((**o).rollAngle)) PenPat(&draw::systemPattern(25));
        if (((::getMarkingEdit() != 0) || kind == kKindBC39) && ((**o).badMarkX || (**o).badMarkY)) {
            // XOR applies to the bad-mark line alone; the mode must be back at patCopy before the
            // shape is drawn.
            if (kind == kKindBC39) PenMode(patXor);
            DrawBadMarkingLine(o, r);
            if (kind == kKindBC39) PenMode(patCopy);
        }
        DrawObjFrame(port, o, kind, r, static_cast<unsigned char>(mode), angle, dh, dv);
        if (((**o).flags & kFlagCurrentField) && getUniversalHandle(o, 15))
            ::LengthMeasure_DrawLinkObject(o, &r);
        if (isVariation(o)) {
            Rect bounds{};
            GetPortBounds(port, &bounds);
            drawKinds().drawVariationObjectFrame(port, bounds, o, r, angle, dh, dv);
        }
    }
    if (mode != kDrawOtherField) learndiff::EPEditView(port, o);
    // Restores solid black so that a grey or diagonal pattern does not carry over to the next
    // object.
    PenPat(&kQDBlack);
}

} // namespace q7n::boardview
