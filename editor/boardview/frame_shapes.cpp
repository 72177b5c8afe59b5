/*
 * Draws the frame of a board object in the shape its kind calls for. DrawObjFrame() is the entry:
 * it hands the object to drawShape(), which picks a drawing by kind, and then adds the shared
 * marks. Kinds without a case of their own end in rectangleFamily(), where objects drawn as a
 * symbol get a rounded pack outline and the rest a plain rectangle. Stored regions and polygons
 * are in the coordinates of the object's own rect, so they are copied and mapped to the target
 * rectangle before drawing. Pen mode, pattern and colour belong to the port, and the drawings here
 * count on patCopy and black being put back.
 */
#include "editor/boardview/frame_shapes.h"

#include <algorithm>
#include <cstring>

#include "camera/live_hooks.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/ic_drawing.h"
#include "checks/chip/lead_gap.h"
#include "checks/learndiff/hist_board.h"
#include "checks/led/bubble_check_draw.h"
#include "checks/matching/ocr_texts.h"
#include "checks/measure/base_line.h"
#include "checks/measure/flexi_stamp.h"
#include "checks/measure/solder_ball_drawing.h"
#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "checks/stampkinds/through_hole_drawing.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_direct.h"
#include "editor/boardview/obj_marks.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/fill/image_regions.h"
#include "imaging/labelling/labelling.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "machine/machine_hooks.h"
#include "model/objects/bad_mark_frame.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/stamp_copy.h"
#include "model/turns/poly_shaping.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/command_buttons.h"

// Set from the start: SOLD objects draw their region outline.
UInt8 gAreaMeasureDrawRgn = 1;

namespace q7n::boardview {

namespace {

using namespace draw;

constexpr UInt16 kPackHighlight = 0x400;
// The size of a closed four-cornered polygon: 2 bytes of size, 8 of bounding box and five points
// of 4 bytes, the first corner being repeated at the end.
constexpr long kQuadPolySize = 30;

RgnHandle objRegion(OBJ** o) {
    return (**o).maskRgn ? obj::fromId<MacRegion>((**o).maskRgn) : nullptr;
}
PolyHandle objPoly(OBJ** o) {
    return (**o).poly ? obj::fromId<MacPolygon>((**o).poly) : nullptr;
}

// Two work regions for one drawing, disposed of after it.
struct Scratch {
    RgnHandle m = NewRgn();
    RgnHandle e = NewRgn();
    Scratch() = default;
    // A copy would dispose of the same two regions a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        DisposeRgn(m);
        DisposeRgn(e);
    }
};

// HandToHand replaces the handle in c with a new one holding the same bytes, so the object's
// polygon stays untouched. The caller owns the copy and must kill it; null means there was no
// memory for it.
PolyHandle copyPoly(PolyHandle p) {
    Handle h = reinterpret_cast<Handle>(p);
    Handle c = h;
    if (HandToHand(&c) != noErr) return nullptr;
    return reinterpret_cast<PolyHandle>(c);
}

// Draws the mask outline and hatches the part of r that lies outside it. The mask is mapped from
// the object's rect to r first, so the same code serves any scale.
void maskRegion(OBJ** o, Rect r, int angle, int dh, int dv) {
    RgnHandle mask = objRegion(o);
    Scratch s;
    // Without a mask the work region is empty, so the difference below is the whole of r and all
    // of it is hatched.
    if (mask)
        CopyRgn(mask, s.m);
    else
        SetEmptyRgn(s.m);
    Rect frame = (**o).rect;
    myMapRgn(s.m, &frame, &r);
    RectRgn(s.e, &r);
    DiffRgn(s.e, s.m, s.e);
    // Outside the mask the frame is hatched with pattern 26 over what is there.
    PenPat(&draw::systemPattern(26));
    PenMode(patOr);
    paintRgn_Quartz2D(s.e, &r, short(angle), short(dh), short(dv));
    // The hatching pen has to be undone before the outline, which would otherwise be drawn with
    // the pattern in patOr.
    PenPat(&kQDBlack);
    PenMode(patCopy);
    if ((**o).flags & kFlagGreyPen) PenPat(&kQDGray);
    if (angle != 0)
        frameRgn_Quartz2D(s.m, &r, short(angle), short(dh), short(dv));
    else
        FrameRgn(s.m);
}

void polygon(OBJ** o, Rect r, int angle, int dh, int dv) {
    PolyHandle poly = objPoly(o);
    // With this flag the polygon must be a closed quadrilateral of exactly kQuadPolySize bytes,
    // and it is pushed back into its picture before it is drawn.
    const bool rotRect = (**o).rollRectFlag != 0;
    const long stored = poly ? GetHandleSize(reinterpret_cast<Handle>(poly)) : 0;
    // A polygon whose own size word claims more than its handle holds is as damaged as a missing
    // one: drawing it would read past its points.
    const bool damaged = poly && ((**poly).polySize < 10 || (**poly).polySize > stored);
    if (!poly || damaged || (rotRect && stored != kQuadPolySize)) {
        // The literal is split because the letters A and b are hex digits and would be read as
        // part of the \x19 escape. That escape is the Pascal length, 25 characters.
        static const unsigned char kAbnormal[] = "\x19"
                                                 "Abnormal Polygon, it hide";
        ErrorX(kAbnormal);
        (**o).flags |= kObjFlagHidden;
        return;
    }
    // Shifting and mapping change the points in place, so they work on a copy and the stored
    // polygon keeps its coordinates.
    PolyHandle copy = copyPoly(poly);
    if (!copy) return;
    if (rotRect) {
        // A zoomed object is held within the zoom world instead of the TV picture, unless the
        // board world is the live frame.
        Rect bound = currentTvRect();
        if (!boardWorldIsLiveFrame() && ((**o).flags & kObjFlagZoomed) && gVDWorld)
            GetPortBounds(gVDWorld, &bound);
        const Rect box = (**copy).polyBBox;
        Rect moved = box;
        // putInRectInRect works on the bounding box alone; the polygon then gets the same
        // displacement. This has to precede the mapping, while the points are still in picture
        // coordinates like bound.
        putInRectInRect(&bound, &moved);
        OffsetPoly(copy, short(moved.left - box.left), short(moved.top - box.top));
    }
    Rect frame = (**o).rect;
    myMapPoly(copy, &frame, &r);
    frameShapePoly(copy, angle, dh, dv);
    KillPoly(copy);
}

void regionWithCrosses(OBJ** o, Rect r) {
    RgnHandle mask = objRegion(o);
    if (!mask || !gAreaMeasureDrawRgn) return;
    Scratch s;
    CopyRgn(mask, s.m);
    Rect bounds{};
    GetRegionBounds(s.m, &bounds);
    Rect frame = (**o).rect;
    // An empty region has no outline to draw, but the colour-pick crosses below may still be
    // shown.
    if (!EmptyRect(&bounds)) {
        myMapRgn(s.m, &frame, &r);
        frameRgn_Quartz2D(s.m, &r, 0, 0, 0);
    }
    if (!((**o).flags & kFlagCurrentField) || (**o).inspected != 1) return;
    UniObj** area = getUniversalHandle(o, 5);
    if (!area || ((**o).ngCode & 0xFF) == 15) return;
    // The two colour-pick points follow the attachment's 32-byte header.
    if (GetHandleSize(reinterpret_cast<Handle>(area)) < 32 + 8) return;
    Point pick[2];
    std::memcpy(pick, reinterpret_cast<const char*>(*area) + 32, sizeof pick);
    // A point at (0, 0) counts as not set, and one such point suppresses both crosses.
    if ((pick[0].h == 0 && pick[0].v == 0) || (pick[1].h == 0 && pick[1].v == 0)) return;
    RGBColor fore;
    GetForeColor(&fore);
    PenState pen;
    GetPenState(&pen);
    PenSize(1, 1);
    // The cross spans twice this value: 6 pixels on a zoomed object, 2 otherwise.
    const short half = ((**o).flags & kObjFlagZoomed) ? 3 : 1;
    auto cross = [&](Point p, RGBColor c) {
        // p is the lambda's own copy, mapped from the object's rect to r just as the region was.
        MapPt(&p, &frame, &r);
        const Rect sq{short(p.v - half), short(p.h - half), short(p.v + half), short(p.h + half)};
        RGBForeColor(&c);
        DrawCross(&sq);
    };
    cross(pick[0], RGBColor{0, 0, 0xFFFF});
    // The second point is shown for NG objects only, in red beside the blue first one.
    if ((**o).flags & kObjFlagNG) cross(pick[1], RGBColor{0xFFFF, 0, 0});
    // Pen and colour go back to what the caller had, since the shared marks are drawn after this
    // with the same port.
    SetPenState(&pen);
    RGBForeColor(&fore);
}

void slanted(CGrafPtr, OBJ** o, Rect r) {
    PolyHandle slant = slantPoly(nullptr, &r);
    if (!slant) return;
    const Rect frame = (**o).rect;
    // A full-strength line needs a frame of at least 36 pixels both ways and a theta value other
    // than 0; a 40 x 30 frame is therefore drawn faintly.
    const bool plain = frame.right - frame.left >= 36 && frame.bottom - frame.top >= 36 &&
                       obj::get<SInt16>(o, kObjThetaValue) != 0;
    if (plain) {
        FramePoly(slant);
        KillPoly(slant);
        return;
    }
    RGBColor op;
    GrafPtr port = nullptr;
    GetPort(&port);
    GetPortOpColor(port, &op);
    // As the weight of the blend mode, 0x5555 of 0xFFFF mixes one third of the pen colour with two
    // thirds of what is already there.
    const RGBColor third{0x5555, 0x5555, 0x5555};
    OpColor(&third);
    PenMode(blend);
    FramePoly(slant);
    // The op colour belongs to the port, so the old one is put back along with patCopy.
    OpColor(&op);
    PenMode(patCopy);
    KillPoly(slant);
}

// A rounded outline of r with corner radius `radius`, line width 2, dashed 2 on 1 off when asked.
void roundOutline(CGrafPtr port, const Rect& r, short radius, const float rgba[4], bool dash, bool turned,
                  int angle, int dh, int dv) {
    // The corner size is passed as a diameter, hence radius * 2, and Point takes its vertical part
    // first, hence dv before dh.
    CGContextRef c = turned ? CGFrameRoundRect_Angle(port, &r, short(radius * 2), float(angle),
                                                     Point{short(dv), short(dh)})
                            : CGFrameRoundRect(port, &r, short(radius * 2));
    if (!c) return;
    if (dash) {
        const CGFloat lengths[2] = {2, 1};
        CGContextSetLineDash(c, 0, lengths, 2);
    }
    CGContextSetRGBStrokeColor(c, rgba[0], rgba[1], rgba[2], rgba[3]);
    CGContextSetLineWidth(c, 2);
    CGContextStrokePath(c);
    // The context returned by the round-rectangle call is owned here and has to be released after
    // the stroke.
    CGContextRelease(c);
}

void dashedRound(CGrafPtr port, OBJ** o, Rect r) {
    const short radius = getNowDZoom2() == 1 ? 8 : 4;
    const float grey[4] = {0.5f, 0.5f, 0.5f, ((**o).flags & kFlagNeighbour) ? 0.25f : 1.0f};
    roundOutline(port, r, radius, grey, true, false, 0, 0, 0);
}

struct PackColours {
    float stroke[4];
    float fill[4];
    bool dash;
};

// The order sets the priority: the highlight wins over the neighbouring field, and that over NG,
// so an NG pack in a neighbouring field is still drawn white.
PackColours packColours(OBJ** o) {
    const bool neighbour = (**o).flags & kFlagNeighbour;
    if (UInt16((**o).flags204) & kPackHighlight)
        return {{1, 0, 0.7f, neighbour ? 0.5f : 1}, {1, 0, 0.7f, 1}, true};
    if (neighbour) return {{1, 1, 1, 0.4f}, {1, 1, 1, 0.6f}, false};
    if ((**o).flags & kObjFlagNG) {
        // Also changes the port's foreground colour, so later drawing that keeps the current
        // colour comes out in the NG colour.
        frameColor(1);
        return {{1, 0, 0, 0.4f}, {1, 0, 0, 0.6f}, false};
    }
    return {{0, 0.7f, 0.7f, 0.6f}, {0, 0.7f, 0.7f, 0.8f}, false};
}

// The direction mark of a pack: a half arc on the side of the frame that the rotation flag
// names, filled when the pack has a theta value, else stroked; turned with an angled frame.
void directionMark(CGrafPtr port, OBJ** o, const Rect& r, const PackColours& k, bool turned, int angle) {
    const SInt16 theta = obj::get<SInt16>(o, kObjThetaValue);
    const short size = theta ? 4 : 3;
    Rect mark = r;
    // The call turns mark from the whole frame into the place of the arc and returns the side the
    // arc is on.
    const short side = rollFlagFrameMark((**o).rollFlag, &mark, size);
    CGContextRef ctx = nullptr;
    if (QDCreateCGContextForPort(port, &ctx) != noErr || !ctx) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    CGContextSaveGState(ctx);
    CGContextBeginPath(ctx);
    if (turned) {
        // The context in the port's own orientation, turned about the frame's centre.
        const float ch = float(r.left + r.right) / 2, cv = float(r.top + r.bottom) / 2;
        // Moves the origin to the top edge and flips the axis, so that v grows downwards as in the
        // port: in a port 480 high, v = 0 lands at context y = 480.
        CGContextTranslateCTM(ctx, 0, float(bounds.bottom - bounds.top));
        CGContextScaleCTM(ctx, 1, -1);
        // Moving the centre to the origin, turning and moving back keeps the frame's centre fixed;
        // in another order the mark would swing away from the frame. The angle is in degrees and
        // is negated for the turn.
        CGContextTranslateCTM(ctx, ch, cv);
        CGContextRotateCTM(ctx, float(-angle * 3.14159265358979323846 / 180.0));
        CGContextTranslateCTM(ctx, -ch, -cv);
        CGHalfArc_Angle(port, &mark, side, float(size), ctx);
    } else {
        CGHalfArc(port, &mark, side, float(size), ctx);
    }
    if (theta) {
        const float* c = k.fill;
        // The fill is a little stronger than the stroke, capped at opaque: an NG pack goes from
        // 0.4 to 0.6, a highlighted one stays at 1.
        CGContextSetRGBFillColor(ctx, c[0], c[1], c[2], std::min(1.0f, k.stroke[3] + 0.2f));
        CGContextFillPath(ctx);
    } else {
        CGContextSetRGBStrokeColor(ctx, k.stroke[0], k.stroke[1], k.stroke[2], k.stroke[3]);
        CGContextSetLineWidth(ctx, 1);
        CGContextStrokePath(ctx);
    }
    // Takes back the flip and the turn before the context is given up.
    CGContextRestoreGState(ctx);
    CGContextRelease(ctx);
}

void packOutline(CGrafPtr port, OBJ** o, Rect r, int angle, int dh, int dv) {
    const short radius = getNowDZoom2() == 1 ? 8 : 4;
    const bool highlight = (**o).kind == kKindPACK && (UInt16((**o).flags204) & kPackHighlight);
    // Grows the frame by 2 pixels on each side. As r itself changes, the direction mark and the
    // theta line follow the larger frame.
    if (highlight) InsetRect(&r, -2, -2);
    // The outline is turned only when the object has an angle and its frame is not itself a
    // rotated rectangle.
    const bool turned = (**o).rollAngle != 0 && !(**o).rollRectFlag && (**o).kind != kKindLBADM;
    const PackColours k = packColours(o);
    roundOutline(port, r, radius, k.stroke, k.dash, turned, angle, dh, dv);
    // A pack with a code value gets no direction mark.
    const bool codePack = (**o).kind == kKindPACK && obj::get<SInt16>(o, kObjPackCode) != 0;
    if (!codePack) directionMark(port, o, r, k, turned, angle);
    const UInt32 flags = (**o).flags;
    if (obj::get<SInt16>(o, kObjCellAidTheta) != 0 && (flags & kFlagCurrentField))
        drawThetaLine(r, obj::get<SInt16>(o, kObjCellAidTheta));
    if ((flags & kFlagCurrentField) && (**o).inspected == 1) {
        // The base line draws into the current port.
        const q7n::qd::SavedPort saved;
        SetPort(port);
        ::drawRect2BaseLine(o);
    }
}

void enclosedBadMark(CGrafPtr port, OBJ** o, Rect r, int angle, int dh, int dv) {
    const Rect second = (**o).rect2;
    // A second rectangle with a zero in any of its edges counts as not set, and the object is
    // drawn as a plain frame.
    if (!second.top || !second.left || !second.bottom || !second.right) {
        frameShapeRect(r, angle, dh, dv);
        return;
    }
    frameRoundRect(&r, 12, 12);
    // The inner area is shaded for a selected object only; others stop at the rounded frame.
    if (!((**o).flags & kObjFlagSelected)) return;
    Rect inner = r;
    setEnclosedBadMark(o, &inner);
    if (angle != 0) {
        const Rect frame = (**o).rect;
        // The distance from the centre of the drawn frame to the centre of the object's own rect,
        // vertical part first; it is (0, 0) when the object is drawn in place.
        const Point off{short((frame.top + frame.bottom) / 2 - (r.top + r.bottom) / 2),
                        short((frame.left + frame.right) / 2 - (r.left + r.right) / 2)};
        CGPaintRect_Angle2(port, &inner, 0, 0, 0, 0.2f, float(angle), off);
    } else {
        Rect bounds{};
        GetPortBounds(port, &bounds);
        Rect clipped;
        // Clipped to the port first, so an area wholly outside it is not painted at all.
        if (SectRect(&inner, &bounds, &clipped)) CGPaintRect(port, &clipped, 0, 0, 0, 0.2f);
    }
}

// The stored NG picture drawn into r, decoded when it is kept as JPEG data.
void drawNGPicture(CGrafPtr, OBJ** o, const Rect& r) {
    if (PicHandle stored = obj::fromId<Picture>((**o).errPic)) DrawJpegPicture(stored, &r);
}

void bumpArea(CGrafPtr port, OBJ** o, Rect r, unsigned char mode) {
    if (mode != 1) return;
    Rect area{};
    if (getC4BumpArea(o, &area)) {
        Rect frame = (**o).rect;
        // The bump area is measured from the object's top-left corner, so the frame is moved to
        // the origin before mapping. In a frame 100 wide drawn 200 wide, an area from 10 to 30
        // becomes 20 to 60.
        OffsetRect(&frame, short(-frame.left), short(-frame.top));
        MapRect(&area, &frame, &r);
        FrameRect(&area);
    }
    // The stored NG picture appears only while command job 1 is active or the C4 bump check is
    // open.
    const bool show = q7n::ui::activeCommandJob() == 1 || q7n::stampkinds::Opened_C4Bump();
    if ((**o).inspected == 1 && (**o).errPic && show) drawNGPicture(port, o, r);
}

void rectangleFamily(CGrafPtr port, OBJ** o, short kind, Rect r, unsigned char mode, int angle, int dh,
                     int dv) {
    // A true result means the object was drawn as a symbol; it then gets the pack outline and none
    // of the frames below.
    if (::DrawSymbolObj(port, o, 0)) {
        packOutline(port, o, r, angle, dh, dv);
        return;
    }
    if (kind == kKindLBADM) {
        enclosedBadMark(port, o, r, angle, dh, dv);
        return;
    }
    // Comes before the frame, so that the outline lies on top of an NG picture drawn into r.
    if (kind == kKindCCCC) bumpArea(port, o, r, mode);
    frameShapeRect(r, angle, dh, dv);
    if (kind == kKind3DCA || kind == kKind3D)
        drawKinds().StereoMatching_DrawObject(port, o, r, mode, angle, dh, dv);
    if (kind == kKindOCR) ::OCR_DrawObject(o, &r, short(angle), short(dh), short(dv), 0);
    if (obj::get<SInt16>(o, kObjCellAidTheta) != 0 && ((**o).flags & kFlagCurrentField))
        drawThetaLine(r, obj::get<SInt16>(o, kObjCellAidTheta));
}

// The cell aid draws its symbol in the current port, from the frame world of the view.
void drawCellAidShape(CGrafPtr port, OBJ** o, Rect r) {
    const q7n::qd::SavedPort saved;
    SetPort(port);
    drawCellType(o, gWorld, r);
}

void drawShape(CGrafPtr port, OBJ** o, short kind, Rect r, unsigned char mode, int angle, int dh, int dv) {
    switch (kind) {
    case kKindOVAL:
    case kKindCAPT:
    case kKindMKNG:
    case kKindMKOK:
    case kKindMKAW:
        frameShapeOval(r, angle, dh, dv);
        break;
    case kKindV45:
    case kKindV45C:
        frameShapeRect(r, angle, dh, dv);
        break;
    case kKindICGAP:
    case kKindEP:
        ::drawShortLegType(o, r, angle, dh, dv);
        break;
    case kKindCELLA:
        drawCellAidShape(port, o, r);
        break;
    case kKindRGN:
        maskRegion(o, r, angle, dh, dv);
        break;
    case kKindPOLY:
        polygon(o, r, angle, dh, dv);
        break;
    case kKindSOLD:
        regionWithCrosses(o, r);
        break;
    case kKindSOLDM:
        // Hatches the whole rectangle over the picture, then returns the pen to solid black in
        // patCopy for the shared marks.
        PenPat(&draw::systemPattern(26));
        PenMode(patOr);
        PaintRect(&r);
        PenPat(&kQDBlack);
        PenMode(patCopy);
        break;
    case kKindHISTs:
        learndiff::DrawHistDeFrame(o, port, r, static_cast<unsigned char>(mode), angle, dh, dv);
        break;
    case kKindDONUT:
        ::DrawDoughnut(o, r, short(angle), short(dh), short(dv));
        break;
    case kKindSLIT:
        ::DrawSlitWidth(o, r, short(angle), short(dh), short(dv));
        break;
    case kKindSCRA:
        // Draws the mask by calling back with the region kind. The recursion ends there, as that
        // kind leads to maskRegion() and not back to this case.
        if (objRegion(o)) DrawObjFrame(port, o, kKindRGN, r, mode, angle, dh, dv);
        ::DrawScratch(o, r, short(angle), short(dh), short(dv), 0);
        break;
    case kKindMatrix:
        ::DrawMatrix(o, r, short(angle), short(dh), short(dv), 0);
        break;
    case kKindANGLE:
        slanted(port, o, r);
        break;
    case kKindCHIP:
        DrawChipParts(o, &r, angle, dh, dv);
        break;
    case kKindICType:
        ::DrawICType(o, r, angle, dh, dv, 0);
        break;
    case kKindThroughHole:
        if (objRegion(o)) DrawObjFrame(port, o, kKindRGN, r, mode, angle, dh, dv);
        ::ThroughHole_DrawObject(o, &r, short(angle), short(dh), short(dv), 0);
        break;
    case kKindB_FM:
        dashedRound(port, o, r);
        break;
    case kKindSLBL:
        // The current field's object (mode 1) shows its balls too.
        ::drawSloderBallType(o, r, mode);
        break;
    case kKindFLXD:
        // Turned with its own angle; the current field's object (mode 1) shows its mask and spots.
        ::drawFlexiPCBType(o, r, mode);
        break;
    case kKindLEDPackage:
        // An NG package shows what the check saw, at the place it found the package, under its
        // frame.
        ::DrawBubbleCheck(o, r, port);
        rectangleFamily(port, o, kind, r, mode, angle, dh, dv);
        break;
    default:
        rectangleFamily(port, o, kind, r, mode, angle, dh, dv);
        break;
    }
}

} // namespace

void frameShapeRect(const Rect& r, int angle, int dh, int dv) {
    if (angle == 0) {
        GrafPtr port = nullptr;
        GetPort(&port);
        // The direct writer refuses ports with an unusual pen, clip or pixel depth; FrameRect then
        // draws the same frame.
        if (!frameRectDirect(port, r)) FrameRect(&r);
    } else
        frameRect(&r, short(angle), short(dh), short(dv));
}

void frameShapeOval(const Rect& r, int angle, int dh, int dv) {
    if (angle == 0)
        FrameOval(&r);
    else
        frameOval(&r, short(angle), short(dh), short(dv));
}

// A missing polygon is ignored, so callers may pass the result of a failed copy.
void frameShapePoly(PolyHandle poly, int angle, int dh, int dv) {
    if (!poly) return;
    if (angle == 0)
        FramePoly(poly);
    else
        framePoly(poly, short(angle), short(dh), short(dv));
}

// The shape follows the kind argument and not the object's own kind, which lets a caller draw an
// object's region alone.
void DrawObjFrame(CGrafPtr port, OBJ** o, short kind, Rect r, unsigned char mode, int angle, int dh, int dv) {
    if (!port || !o) return;
    drawShape(port, o, kind, r, mode, angle, dh, dv);
    // Tested after the shape, because polygon() sets the hidden flag when it finds a damaged
    // polygon; such an object gets no marks either.
    if ((**o).flags & kObjFlagHidden && kind == kKindPOLY) return;
    drawSharedMarks(port, o, r, mode, angle, dh, dv);
}

} // namespace q7n::boardview
