/*
 * Draws the marks laid over an object once its shape is on the view, plus the handles, badges and
 * theta lines. drawSharedMarks works in a fixed order (find area, kind mark, selection marks,
 * counter, highlight, continuous-NG mark), so later marks lie over earlier ones. It writes to the
 * object on the way: rollAngle and searchMargins are borrowed for drawFindArea and put back. For a
 * selected object the object form of drawConer places polygon handles itself and leaves other
 * shapes to the rectangle form. Pen and colours belong to the shared QuickDraw port, hence the
 * saving and restoring around the drawing.
 */
#include "editor/boardview/obj_marks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "camera/up_down_cam.h"
#include "checks/color/scratch_points.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/machine_hooks.h"
#include "model/objects/group_frame.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/stamp_copy.h"
#include "model/turns/turn_geometry.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

UInt8 gShow_falseNGCount_debug = 0;

namespace q7n::boardview {

namespace {

// The NG review's side camera is fitted.
bool hasSideCamera() {
    return gHasSideCamera == 2;
}

using namespace draw;

// Set in flags204, this bit keeps drawConer from adding the fifth handle, the one placed from
// rollFlag.
constexpr UInt16 kOptionNoPolarity = 0x80;

Rect box16(Point p) {
    return Rect{p.v, p.h, short(p.v + 16), short(p.h + 16)};
}

Rect moved(Rect r, short dh, short dv) {
    OffsetRect(&r, dh, dv);
    return r;
}

// Applies only to an object with blockNo 0 and a nonzero colour byte; otherwise the icon goes
// straight onto what is already drawn.
void blockBackgroundBox(OBJ** o, const Rect& box) {
    const UInt8 colour = obj::get<UInt8>(o, kObjBlockColour);
    if ((**o).blockNo == 0 && colour != 0) blockBackground(colour, &box);
}

void kadoCaption(OBJ** o, const Rect& r) {
    const UInt16 word = (**o).searchMargins;
    // With no margins the longer side decides, and a square counts as horizontal. Otherwise the
    // two margin bytes are compared: 0x0A05 holds 10 in the high byte and 5 in the low one, so the
    // caption is vertical.
    const bool vertical = word == 0 ? (r.bottom - r.top) > (r.right - r.left) : (word >> 8) > (word & 0xFF);
    const bool judged = (**o).inspected == 1;
    const SInt16 judge = obj::get<SInt16>(o, kObjJudgeValue);
    char text[64];
    if (!vertical) {
        draw::drawTextCentred(r, "<-- X -->", 12);
        if (judged) {
            std::snprintf(text, sizeof text, "X%d(%d%%)", judge / 256, int((**o).score));
            draw::drawText(Point{short(r.bottom - 4), short(r.left + 4)}, text);
        }
        return;
    }
    draw::drawTextCentred(r, " ", 10);
    static const char kY[] = "||Y||";
    // The characters are stacked 10 pixels apart, starting 20 above the frame's top: for a top of
    // 100 they go to 80, 90, 100, 110 and 120. The Y starts 2 pixels further left than the bars.
    for (int i = 0; i < 5; ++i) {
        const char c[2] = {kY[i], 0};
        const short h = short(i == 2 ? r.left : r.left + 2);
        draw::drawText(Point{short(r.top - 20 + 10 * i), h}, c);
    }
    if (judged) {
        std::snprintf(text, sizeof text, "Y%d(%d%%)", int(judge), int((**o).score));
        draw::drawText(Point{short(r.bottom - 4), short(r.left + 4)}, text);
    }
}

// Unless a case places it elsewhere, the mark goes in the 16-pixel box at the frame's top left
// corner. A kind without a case draws nothing in the switch, but the marker caption after it can
// still apply.
void kindMark(OBJ** o, const Rect& r, unsigned char mode) {
    const SInt16 kind = (**o).kind;
    const Point p{r.top, r.left};
    const Rect box = box16(p);
    const bool markingUnit = hasMarkingUnit() != 0;
    switch (kind) {
    case kKindMarker1:
        draw::plotIcon(131, box);
        break;
    case kKindMarker2:
    case kKindMarker3: {
        draw::plotIcon(132, box);
        const Point at{short(p.v + 12), short(p.h + 16)};
        if (kind == kKindMarker3) {
            // The 2 appears only when the very next object in the list is a kKindMarker3 with
            // blockNo 0, so this mark depends on the order of the list.
            draw::drawText(at, "3");
        } else if (OBJ** n = obj::next(o); n && (**n).kind == kKindMarker3 && (**n).blockNo == 0) {
            draw::drawText(at, "2");
        }
        break;
    }
    case kKindBADM:
    case kKindLBADM:
        draw::plotIcon(139, box);
        break;
    case kKindBC39:
        // Signs do not count here: a badMarkY of -30 against a badMarkX of 20 picks icon 150, and
        // so do equal sizes.
        draw::plotIcon(std::abs((**o).badMarkY) >= std::abs((**o).badMarkX) ? 150 : 151, box);
        break;
    case kKindCAPT: {
        const bool linked = prefs::read<SInt32>(kPrefReviewLanLink) != 0 && gConnected != 0;
        const short ch = short((r.left + r.right) / 2 - 8), cv = short((r.top + r.bottom) / 2 - 8);
        draw::plotIcon(linked ? 184 : 185, box16(Point{cv, ch}));
        break;
    }
    case kKindV45: {
        const bool side = hasSideCamera();
        draw::plotIcon(side ? 223 : 224, box16(Point{r.top, short(r.right - 16)}));
        const short ch = short((r.left + r.right) / 2), cv = short((r.top + r.bottom) / 2);
        // The 32-pixel picture has its lower left corner on the frame's centre before it is moved
        // 3 left and 3 down.
        draw::drawPng("smallRedCross.png", moved(Rect{short(cv - 32), ch, cv, short(ch + 32)}, -3, 3));
        break;
    }
    case kKindV45C:
        // The box first overhangs the top right corner by 2 pixels and the move brings it inside:
        // for a top of 100 and a right of 200 it ends at 101 to 117 down and 183 to 199 across.
        draw::drawPng(
            hasSideCamera() ? "00223.png" : "00224.png",
            moved(Rect{short(r.top - 2), short(r.right - 14), short(r.top + 14), short(r.right + 2)}, -3, 3));
        break;
    case kKindIcon133:
        draw::plotIcon(133, box);
        break;
    case kKindIcon134:
        draw::plotIcon(134, box);
        break;
    case kKindPTPCB:
        draw::plotIcon(198, box16(Point{short(p.v - 14), short(p.h + 2)}));
        break;
    case kKindKADO:
        kadoCaption(o, r);
        break;
    case kKindB_NB:
        draw::plotIcon(139, box);
        drawBlockNo(Point{p.v, short(p.h + 16)}, obj::get<SInt16>(o, kObjBadBlockLink),
                    obj::get<UInt8>(o, kObjLinkFramed));
        break;
    case kKindB_FM:
        if (mode == 1) drawBlockNo(p, obj::get<SInt16>(o, kObjBadBlockLink), 1);
        break;
    case kKindZFocus: {
        // Only subtypes 0 and 1 have a picture; another value draws nothing.
        const SInt16 sub = obj::get<SInt16>(o, kObjZFocusSubType);
        const bool upDown = getHasUpDownCam() == 3;
        if (sub == 1)
            draw::drawPng(
                upDown ? "AFItalic16.png" : "AFItalic16disable.png",
                moved(Rect{short(r.top - 4), short(r.right - 20), short(r.top + 20), short(r.right + 4)}, -3,
                      3));
        else if (sub == 0)
            draw::drawPng(
                upDown ? "zFocus.png" : "zFocusDisable.png",
                moved(Rect{short(r.top - 2), short(r.right - 14), short(r.top + 14), short(r.right + 2)}, -3,
                      3));
        break;
    }
    case kKindMKNG: {
        draw::plotIcon(markingUnit ? 157 : 160, box);
        const SInt16 value = obj::get<SInt16>(o, kObjNgMarkLink);
        if (value != 0) {
            char text[16];
            std::snprintf(text, sizeof text, "B%d", int(value));
            draw::drawTextCentred(r, text, 12);
        }
        break;
    }
    case kKindMKOK:
        draw::plotIcon(markingUnit ? 158 : 161, box);
        break;
    case kKindMKAW:
        draw::plotIcon(markingUnit ? 159 : 162, box);
        break;
    case kKindBCIL: {
        // The mask keeps bits 0, 1 and 3, of which the first two must be set and bit 3 clear:
        // settings of 3 and 7 pass, 11 does not.
        const bool reader = gHasBarcodeReader != 0 && (prefs::read<SInt32>(kPrefBarcodePort) & 0xB) == 3;
        draw::plotIcon(reader ? 151 : 181, box);
        break;
    }
    case kKindBCQR:
        blockBackgroundBox(o, box);
        draw::plotIcon(147, box);
        break;
    case kKindBCDM:
        blockBackgroundBox(o, box);
        draw::plotIcon(187, box);
        break;
    case kKindEP:
        draw::plotIcon(188, box);
        break;
    case kKindBC128:
    case kKindBC39L: {
        blockBackgroundBox(o, box);
        // The icon follows the proportions of the object's stored rectangle, not of r; a square
        // takes icon 150.
        const Rect f = (**o).rect;
        draw::plotIcon((f.right - f.left) > (f.bottom - f.top) ? 151 : 150, box);
        break;
    }
    default:
        break;
    }
    // Negative kinds are the markers. The caption takes a 12-pixel band under the frame, where it
    // stays clear of the icon at the top.
    if (kind < 0 && ::nowPosAiding(o) != 0) {
        const Rect band{r.bottom, r.left, short(r.bottom + 12), r.right};
        draw::drawTextCentred(band, "Keeping Offset", 12);
    }
}

// drawFindArea gets the address of this function's own copy, so the caller's rectangle cannot
// change.
void findAreaWithPen(OBJ** o, Rect r) {
    PenSize(1, 1);
    drawFindArea(o, &r);
    framePensize();
}

// In mode 1 a grouped object whose edit bit 0x1 is clear is shown by its group's frame and has
// handles of its own only with bit 0x4. In another mode, with bit 0x1 set, or outside a group, it
// gets just its handles. They are round when kFlagStampPictures is set.
void selectedMarks(OBJ** o, const Rect& r, unsigned char mode) {
    const SInt16 editFlags = (**o).groupFlags;
    if ((**o).groupNo != 0 && mode == 1 && !(editFlags & 0x1)) {
        ::DrawGroupFrame(o);
        if (editFlags & 0x4) drawConer(o, const_cast<Rect*>(&r), ((**o).flags & kFlagStampPictures) ? 1 : 0);
    } else {
        drawConer(o, const_cast<Rect*>(&r), ((**o).flags & kFlagStampPictures) ? 1 : 0);
    }
    const UInt32 flags = (**o).flags;
    const auto fillet = UInt8((**o).searchMargin);
    // The fillet margin is the low byte of searchMargin, so it is put in both halves of
    // searchMargins for the call: 5 becomes 0x0505. The word then returns to 0, the value the test
    // has just established. Left in place, it would make drawSharedMarks show a find area at the
    // next drawing in mode 1.
    if ((flags & (kFlagFilletA | kFlagFilletB)) && (**o).searchMargins == 0 && fillet != 0 &&
        drawKinds().isFilletEdit()) {
        (**o).searchMargins = UInt16(fillet << 8 | fillet);
        findAreaWithPen(o, r);
        (**o).searchMargins = 0;
    }
}

} // namespace

void drawSharedMarks(CGrafPtr, OBJ** o, Rect r, unsigned char mode, int angle, int dh, int dv) {
    // A nonzero angle stands in for the object's own only while the find area is drawn. The kind
    // mark and the handles come after the restore and so follow the stored angle; a return added
    // in between would leave the object turned.
    const SInt16 keptAngle = (**o).rollAngle;
    if (angle != 0) (**o).rollAngle = SInt16(angle);
    const SInt16 kind = (**o).kind;
    bool showFind = false;
    // Without margins the find area still shows for an object with a second area, or for a
    // kKindSCRA that has a searchMargin and multi-spuit points.
    if ((**o).searchMargins != 0)
        showFind = mode == 1;
    else
        showFind =
            mode == 1 && (((**o).flags & kFlagSecondArea) ||
                          (kind == kKindSCRA && (**o).searchMargin != 0 && hasMultiSpuitPoints(o) != 0));
    if (showFind) {
        Rect fr = r;
        // The shift by dh and dv is taken out, turned about the origin and applied again. At 180
        // degrees a dh of 10 becomes -10, so a frame whose left is 110 goes back to 100 and then
        // to 90.
        if (angle != 0) {
            OffsetRect(&fr, short(-dh), short(-dv));
            Point d{short(dv), short(dh)};
            rollPoint(0.0, 0.0, double(angle), &d);
            OffsetRect(&fr, d.h, d.v);
        }
        findAreaWithPen(o, fr);
    }
    (**o).rollAngle = keptAngle;

    if (obj::get<UInt8>(o, kObjIconByte) & 0x4) draw::plotIcon(220, box16(Point{r.top, r.left}));
    kindMark(o, r, mode);
    if ((**o).flags & kObjFlagSelected) selectedMarks(o, r, mode);
    if (gShow_falseNGCount_debug) {
        // The sign after the count shows kFlagFalseNGPlus, as in 3+ or 3-.
        char text[32];
        std::snprintf(text, sizeof text, "%ld%c", long(obj::get<SInt32>(o, kObjFalseNGCount)),
                      ((**o).flags & kFlagFalseNGPlus) ? '+' : '-');
        draw::drawText(Point{short(r.top - 2), short(r.left + 5)}, text);
    }
    // Clearing refCon after the frame is drawn makes the highlight last for one drawing. Without
    // the current-field flag the mark is not used up here and waits for a later pass.
    if (((**o).flags & kFlagCurrentField) && (**o).refCon == kCellAidHighlight) {
        Rect g = r;
        InsetRect(&g, -6, -6);
        PenState pen;
        GetPenState(&pen);
        PenSize(2, 2);
        FrameRect(&g);
        SetPenState(&pen);
        (**o).refCon = 0;
    }
    ::drawContinuousNG(o, r);
}

void drawConer(OBJ** o, Rect* r, short style) {
    if (!o || !r) return;
    PenState pen;
    GetPenState(&pen);
    PenSize(1, 1);
    const SInt16 kind = (**o).kind;
    // An object with rollRectFlag set, or of kind kKindLBADM, gets upright handles even when it
    // has an angle.
    const bool turned = (**o).rollAngle != 0 && !(**o).rollRectFlag && kind != kKindLBADM;
    PolyHandle poly = (**o).poly ? obj::fromId<MacPolygon>((**o).poly) : nullptr;
    if (kind == kKindPOLY || poly) {
        // A kKindPOLY object without its polygon gets no handles, because the rectangle handles
        // below are for other kinds without one.
        if (poly && *poly) {
            const short z = getNowDZoom2();
            const bool zoomedObj = ((**o).flags & kObjFlagZoomed) != 0;
            // When the view's zoom agrees with the object's zoom flag, the vertices only need
            // shifting, which avoids rounding; otherwise MapPt scales them from the stored frame
            // to r. A zoom of -1 counts like 0.
            const bool sameZoom = ((z == -1 || z == 0) && !zoomedObj) || (z == 1 && zoomedObj);
            const Rect frame = (**o).rect;
            const Rect box = (**poly).polyBBox;
            // Every vertex but the closing one; an open polygon keeps its last vertex's handle.
            const long stored = (GetHandleSize(reinterpret_cast<Handle>(poly)) - 10) / 4;
            // A polygon has 10 bytes of size and bounding box, then 4 per point. A closed triangle
            // with polySize 26 gives 4 points, and dropping the repeated one leaves 3 handles. The
            // smaller of the two counts keeps the loop inside the handle even if polySize claims
            // more.
            int n = int(std::min<long>(((**poly).polySize - 10) / 4, stored));
            if (n > 1 && EqualPt((**poly).polyPoints[0], (**poly).polyPoints[n - 1])) --n;
            for (int i = 0; i < n; ++i) {
                Point v = (**poly).polyPoints[i];
                if (turned)
                    rollPoint((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, -(**o).rollAngle,
                              &v);
                if (sameZoom) {
                    v.h = short(v.h + r->left - frame.left);
                    v.v = short(v.v + r->top - frame.top);
                } else {
                    MapPt(&v, &frame, r);
                }
                const Rect h{short(v.v - 2), short(v.h - 2), short(v.v + 2), short(v.h + 2)};
                if (style == 1)
                    PaintOval(&h);
                else
                    PaintRect(&h);
            }
        }
    } else {
        // -1 means no fifth handle, and kinds not listed below keep it.
        short flagAngle = -1;
        switch (kind) {
        case kKindRECT:
        case kKindHISTs:
        case kKindSLIT:
        case kKindSCRA:
        case kKindV45C:
        case kKindCHIP:
        case kKindICType:
        case kKindOCR:
        case kKindSBRG:
        case kKindFLXD:
            flagAngle = (UInt16((**o).flags204) & kOptionNoPolarity) ? -1 : rollFlag2AngleNeg((**o).rollFlag);
            break;
        default:
            break;
        }
        drawConer(*r, style, turned ? (**o).rollAngle : 0, flagAngle);
    }
    SetPenState(&pen);
}

// With r from 100 to 200 across, R runs from 96 to 204 and the corner handles fill 96 to 100 and
// 200 to 204, touching r from outside. The fifth handle is centred on r's own edge instead.
void drawConer(Rect r, short style, short angle, short flagAngle) {
    Rect R = r;
    InsetRect(&R, -4, -4);
    Rect handles[5] = {
        {R.top, R.left, short(R.top + 4), short(R.left + 4)},
        {R.top, short(R.right - 4), short(R.top + 4), R.right},
        {short(R.bottom - 4), short(R.right - 4), R.bottom, R.right},
        {short(R.bottom - 4), R.left, R.bottom, short(R.left + 4)},
        {},
    };
    int count = 4;
    int hollow = 2;
    if (flagAngle != -1) {
        const short ch = short((r.left + r.right) / 2), cv = short((r.top + r.bottom) / 2);
        // A flagAngle other than 270, 180 or 90 leaves the fifth handle on the top side.
        Point c{r.top, ch};
        if (flagAngle == 270) c = Point{cv, r.right};
        if (flagAngle == 180) c = Point{r.bottom, ch};
        if (flagAngle == 90) c = Point{cv, r.left};
        handles[4] = Rect{short(c.v - 2), short(c.h - 2), short(c.v + 2), short(c.h + 2)};
        // Indexes 0 to 3 run top left, top right, bottom right, bottom left. The framed corner of
        // a turned rectangle is thus the bottom right one, or the top left one when the fifth
        // handle sits on the right or bottom side.
        hollow = (flagAngle == 270 || flagAngle == 180) ? 0 : 2;
        count = 5;
    }
    const double cx = (R.left + R.right) / 2.0, cy = (R.top + R.bottom) / 2.0;
    for (int i = 0; i < count; ++i) {
        Rect h = handles[i];
        if (angle != 0) {
            if (i == 1 || i == 3) continue;
            // Only the handle's centre is turned; the small box stays upright and is shifted by
            // the same amount.
            Point c{short((h.top + h.bottom) / 2), short((h.left + h.right) / 2)};
            const Point before = c;
            rollPoint(cx, cy, -double(angle), &c);
            OffsetRect(&h, short(c.h - before.h), short(c.v - before.v));
        }
        const bool frameOnly = angle != 0 && i == hollow;
        if (style == 1) {
            if (frameOnly)
                FrameOval(&h);
            else
                PaintOval(&h);
        } else {
            if (frameOnly)
                FrameRect(&h);
            else
                PaintRect(&h);
        }
    }
}

void drawBlockNo(Point at, int blockNo, int framed) {
    const short width = blockNo >= 100 ? 32 : (blockNo >= 10 ? 24 : 16);
    const Rect box{at.v, at.h, short(at.v + 16), short(at.h + width)};
    GrafPtr port = nullptr;
    GetPort(&port);
    PenState pen;
    GetPenState(&pen);
    // PenState covers the pen's place, size, pattern and mode but not the foreground colour, which
    // is therefore saved separately.
    RGBColor fore, op;
    GetForeColor(&fore);
    GetPortOpColor(port, &op);
    const RGBColor half{0x8000, 0x8000, 0x8000}, black{0, 0, 0};
    // In blend mode the op colour is the weight of the source: 0x8000 in each channel mixes the
    // badge about evenly with the picture, which stays visible through it.
    OpColor(&half);
    PenPat(&kQDBlack);
    PenMode(blend);
    // Without a rectangle, blockBackground serves only for the colour it returns.
    const RGBColor colour = blockBackground(short(blockNo), nullptr);
    RGBForeColor(&colour);
    PaintRoundRect(&box, 16, 16);
    // The outline and number need plain copying in black; otherwise they would come out blended
    // and in the badge's colour.
    PenMode(patCopy);
    RGBForeColor(&black);
    OpColor(&black);
    if (framed) FrameRoundRect(&box, 16, 16);
    char text[16];
    std::snprintf(text, sizeof text, "%d", blockNo);
    draw::drawTextCentred(moved(box, 0, -2), text, 12);
    SetPenState(&pen);
    RGBForeColor(&fore);
}

void drawThetaLine(Rect r, short theta) {
    if (!gCheckThetaByCellAid2) return;
    // The division drops the tenths: 14 turns the line by 1 degree, while -9 to 9 give 0 and draw
    // nothing.
    const int t = theta / 10;
    const short ch = short((r.left + r.right) / 2), cv = short((r.top + r.bottom) / 2);
    // The line runs along the longer side and 12 pixels past each end; a square gets the upright
    // one.
    const bool wide = (r.right - r.left) > (r.bottom - r.top);
    Point a = wide ? Point{cv, short(r.left - 12)} : Point{short(r.top - 12), ch};
    Point b = wide ? Point{cv, short(r.right + 12)} : Point{short(r.bottom + 12), ch};
    rollPoint(double(ch), double(cv), double(t), &a);
    rollPoint(double(ch), double(cv), double(t), &b);
    // A small turn of a short line can vanish when its ends are rounded to pixels, so the ends are
    // compared, not the angle.
    if (wide ? a.v == b.v : a.h == b.h) return;
    RGBColor fore;
    GetForeColor(&fore);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
    RGBForeColor(&fore);
}

} // namespace q7n::boardview
