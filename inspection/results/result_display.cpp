// Result boxes and point marks on the view. Drawing state (pen mode, blend colour, foreground
// colour, pen size) is put back to the port's plain state after each mark, as the rest of the
// view's drawing expects black, pen mode 8 and a 1-pixel pen.
#include "inspection/results/result_display.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "camera/digital_zoom.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/board_view_port.h"
#include "inspection/fillet/short_points.h"
#include "inspection/results/result_hooks.h"
#include "inspection/results/result_text.h"
#include "inspection/view_zoom.h"
#include "machine/run_flag.h"
#include "model/objects/obj_groups.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

// The hover box is drawn only while the cursor is of this type.
constexpr short kResultCursor = 146;
// Lets a group member show its result in DispGroupResult although it is not flagged NG; such a
// member gets no icon.
constexpr UInt32 kFlagPassedBit25 = 0x2000000;
constexpr short kPointType = 2;
constexpr short kNGLeadType = 4;
// The point records are the lead-gap object's short-point list (LegShortInfo entries, the one
// record its writers use): type, rectangle, the point (v, h), object handle, display rectangle.
constexpr std::size_t kPointRecordSize = sizeof(q7n::inspection::fillet::LegShortInfo);
// A decoded copy of the fields the drawing needs. v and h come from word1 and word2, in the order
// Point uses.
struct PointRecord {
    short type;
    Rect rect;
    short v, h;
};
// DispResultPointMem writes the rectangle it drew back into the record at this offset.
constexpr std::size_t kPointRecordDisplay = offsetof(q7n::inspection::fillet::LegShortInfo, display);

// The mouse in the main window's content coordinates: the input state reports it on the screen.
Point mouseInMainWin() {
    Point p = q7n::input::inputState().mouse();
    if (gMainWin) {
        p.h = short(p.h - gMainWin->content.left);
        p.v = short(p.v - gMainWin->content.top);
    }
    return p;
}

// Point takes v first. The division drops the fraction: top 10 and bottom 15 give v 12.
Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

Rect viewRect() {
    return q7n::inspection::viewZoomState().tvRect;
}

short currentTextSize() {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    return port ? GetPortTextSize(port) : short(9);
}

short textWidth(const std::string& s) {
    // The toolbox call takes the byte count as a short, hence the cap at 0x7FFF.
    return s.empty() ? short(0) : TextWidth(s.data(), 0, short(std::min<std::size_t>(s.size(), 0x7FFF)));
}

void drawLine(const std::string& s, bool unicode) {
    if (s.empty()) return;
    if (unicode) {
        // drawStringUni gets a Pascal string, whose length sits in one byte, so text past 255
        // bytes is cut off.
        Str255 p;
        const std::size_t n = std::min<std::size_t>(s.size(), 255);
        p[0] = UInt8(n);
        std::memcpy(p + 1, s.data(), n);
        drawStringUni(p, 0, 1, 0);
    } else {
        DrawText(s.data(), 0, short(std::min<std::size_t>(s.size(), 0x7FFF)));
    }
}

void setRGB(UInt16 r, UInt16 g, UInt16 b) {
    const RGBColor c{r, g, b};
    RGBForeColor(&c);
}

// Moves r so that its centre's distance from the view centre doubles (mode 2) or halves (1);
// the size stays.
void zoomDistance(Rect* r, unsigned char zoomMode, Point view) {
    // Modes other than 1 and 2 leave r where it is.
    if (zoomMode != 1 && zoomMode != 2) return;
    const Point c = centreOf(*r);
    const int dh = c.h - view.h, dv = c.v - view.v;
    // An offset of 30 becomes 60 in mode 2, so r moves by 30 more; in mode 1 it becomes 15, so r
    // moves back by 15. Halving an odd offset rounds toward zero.
    const int nh = zoomMode == 2 ? dh * 2 : dh / 2, nv = zoomMode == 2 ? dv * 2 : dv / 2;
    OffsetRect(r, short(nh - dh), short(nv - dv));
}

} // namespace

short resultLineHeight(short textSize) {
    // Sizes up to 11 share a line height of 10; size 12 gives 14.
    return textSize > 11 ? short(textSize + 2) : short(10);
}

// Returns the v at which a next block can start below this one. When nothing is drawn it returns
// at.v unchanged and leaves box alone, so a caller has to initialise box itself.
short DispResult(Point at, OBJ** obj, short centred, Rect bounds, Rect* box) {
    if (!obj || !*obj) return at.v;
    char r[kResultTextMax + 1], f[kResultTextMax + 1];
    GetResult_ResultStr(obj, r);
    GetResult_referenceStr(obj, f);
    std::string result = r, reference = f;
    const bool running = gNowRun != 0;
    // During a run with this preference set, the reference text moves up into an empty result
    // line. Otherwise an empty result draws nothing, even if there is a reference text.
    if (running && q7n::prefs::read<SInt32>(kPrefVisualReview) != 0 && result.empty()) {
        result = reference;
        reference.clear();
    }
    if (result.empty()) return at.v;

    const short line = resultLineHeight(currentTextSize());
    const short w = std::max(textWidth(result), textWidth(reference));
    // At text size 12 a line is 14 high, so two lines from v 100 span 100 to 128. The outset makes
    // that 98 to 130, the baselines fall at 112 and 126, and 132 is returned, provided the frame
    // is not moved to fit bounds.
    const short h = short(line * (reference.empty() ? 1 : 2));
    const short left = centred == 1 ? short(at.h - w / 2) : at.h;
    Rect frame{at.v, left, short(at.v + h), short(left + w)};
    InsetRect(&frame, -2, -2);
    // This must come before the drawing: the box and both text lines are placed from frame, not
    // from at, and so stay together if it moves.
    putInRectInRect(&bounds, &frame);

    // A white box blended over the picture, so that the picture shows through.
    setRGB(0xFFFF, 0xFFFF, 0xFFFF);
    // In blend mode OpColor is the weight of the source: 0xA000 of 0xFFFF lets about 62 percent
    // white cover the picture. The weight goes back to black afterwards.
    const RGBColor grey{0xA000, 0xA000, 0xA000}, black{0, 0, 0};
    OpColor(&grey);
    PenMode(blend);
    PaintRoundRect(&frame, 12, 12);
    PenMode(patCopy);
    OpColor(&black);
    if (box) *box = frame;

    if ((**obj).flags & kObjFlagNG)
        setRGB(0xFFFF, 0, 0);
    else
        setRGB(0, 0, 0xFFFF);
    MoveTo(short(frame.left + 2), short(frame.top + line));
    drawLine(result, false);
    // drawLine returns at once on an empty string, so a missing reference needs no test here.
    MoveTo(short(frame.left + 2), short(frame.top + 2 * line));
    drawLine(reference, isLangThai() == 21);
    setRGB(0, 0, 0);
    return short(frame.bottom + 2);
}

void DispResult(OBJ** obj, Rect bounds, Point at) {
    if (!obj || !*obj) return;
    // Objects of this kind go to the hook whatever their ngCode; the others need a non-zero code
    // to get a box.
    if ((**obj).kind == kKindSOLD) {
        q7n::inspection::resultHooks().DispRgnResult(at, obj, bounds);
        return;
    }
    if ((**obj).ngCode == 0) return;
    Rect box{};
    // The box hangs centred just below the given point, 3 down and 2 to the right of it.
    DispResult(Point{short(at.v + 3), short(at.h + 2)}, obj, 1, bounds, &box);
}

void DispResult(OpaqueGrafPtr* world) {
    OBJ** obj = gHitObj;
    // Only an inspected object under the pointer gets a box.
    if (!obj || !*obj || (**obj).inspected == 0 || getCursorType() != kResultCursor) return;
    const Point mouse = mouseInMainWin();
    q7n::qd::SavedGWorld scope(world);
    DispResult(obj, viewRect(), mouse);
}

void DispGroupResult(OpaqueGrafPtr* world, OBJ** obj, unsigned char zoomMode) {
    if (!obj || !*obj || (**obj).groupNo == 0) return;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) <= 0 || !first) return;
    std::vector<OBJ**> members;
    // The object list continues after the group, so the walk stops at last; the null tests end it
    // if the chain breaks off earlier.
    for (OBJ** m = first; m && *m; m = reinterpret_cast<OBJ**>(q7n::IdToHandle((**m).next))) {
        members.push_back(m);
        if (m == last) break;
    }
    Rect all = (**members.front()).rect;
    for (OBJ** m : members) UnionRect(&all, &(**m).rect, &all);
    const Rect view = viewRect();
    const Point vc = centreOf(view), uc = centreOf(all);
    // This shift brings the centre of the whole group to the centre of the view. The members'
    // stored rectangles stay as they are; copies are moved.
    const short dh = short(vc.h - uc.h), dv = short(vc.v - uc.v);
    OffsetRect(&all, dh, dv);
    // For a wide group the labels start 26 pixels above it and are stacked upwards from there.
    short labelLine = short(all.top - 26);
    const bool tall = all.bottom - all.top > all.right - all.left;

    q7n::qd::SavedGWorld scope(world);
    for (OBJ** m : members) {
        const UInt32 flags = (**m).flags;
        if (!(flags & (kObjFlagNG | kFlagPassedBit25))) continue;
        Rect r = (**m).rect;
        OffsetRect(&r, dh, dv);
        // The shift has to come first, because zoomDistance measures from the view centre, where
        // the group's centre now lies.
        zoomDistance(&r, zoomMode, vc);
        const Point c = centreOf(r);
        Point place;
        short icon;
        Rect box{};
        if (tall) {
            place = Point{short(c.v - 6), r.right};
            // The text starts 16 pixels further right than place, which leaves room for the
            // 16-pixel icon.
            DispResult(Point{short(c.v - 6), short(r.right + 16)}, m, 0, view, &box);
            icon = 177;
        } else {
            place = Point{short(r.top - 12), short(c.h - 6)};
            const short next = DispResult(Point{labelLine, short(c.h - 6)}, m, 0, view, &box);
            // Steps up by the height just used: a label at 100 that returns 114 puts the next one
            // at 86. A member without text returns labelLine itself, so no gap arises.
            labelLine = short(2 * labelLine - next);
            icon = 178;
        }
        if (flags & kObjFlagNG) {
            const Rect iconRect{place.v, place.h, short(place.v + 16), short(place.h + 16)};
            plotCIcon(world, icon, &iconRect);
        }
    }
}

// Draws three lines from the tip: two short ones for the head and a long one for the shaft. At
// angle 0 they lie above the tip, so the arrow points down. The colour is the port's foreground
// colour, which the caller sets beforehand.
void drawArrow(Point at, short angle, short lift) {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    PenSize(2, 2);
    const double scale = q7n::camera::getNowDZoom2() > 0 ? 2 : 1;
    // QDFloatPoint takes h first here, while Point and DoublePoint take v first.
    const QDFloatPoint tip{float(at.h), float(at.v - lift)};
    RGBColor fore{};
    GetForeColor(&fore);
    static constexpr short kPoints[3][2] = {{-5, -3}, {-5, 3}, {-16, 0}}; // (v, h) from the tip
    for (const auto& p : kPoints) {
        // With digital zoom on, the offsets double: the shaft grows from 16 to 32.
        DoublePoint q{tip.v + p[0] * scale, tip.h + p[1] * scale};
        // The points turn about at, which is the tip itself when lift is 0, as DispResultPointMem
        // passes it.
        fRollPoint(at.h, at.v, angle, &q);
        CGLine(port, tip, QDFloatPoint{float(q.h), float(q.v)}, fore.red / 65535.0f, fore.green / 65535.0f,
               fore.blue / 65535.0f, 1.0f, 2.0f);
    }
    PenSize(1, 1);
}

namespace {

// Copies the records out in their stored order, so index i here is also record i in the handle.
// The handle is passed back through memory for callers that write to a record.
std::vector<PointRecord> pointRecords(OBJ** obj, Handle* memory) {
    std::vector<PointRecord> out;
    Handle h = q7n::IdToHandle(q7n::obj::get<UInt32>(obj, kObjPointMem));
    *memory = h;
    if (!h || !*h) return out;
    // Only whole records count; the division drops leftover bytes at the end.
    const std::size_t n = std::size_t(GetHandleSize(h)) / kPointRecordSize;
    for (std::size_t i = 0; i < n; ++i) {
        const char* p = *h + i * kPointRecordSize;
        PointRecord r{};
        q7n::inspection::fillet::LegShortInfo e;
        std::memcpy(&e, p, sizeof e);
        r.type = e.type;
        r.rect = e.rect;
        r.v = e.word1;
        r.h = e.word2;
        out.push_back(r);
    }
    return out;
}

} // namespace

// Marks the short points and NG leads of one object. Each position is worked out in a fixed order:
// turn about the object's centre, shift to the view centre, zoom about the view centre. For an NG
// lead the resulting rectangle is also stored in the object's own record. The object's angle
// fields may be changed during the call and are put back at the end, so a new early return must
// restore them too.
void DispResultPointMem(OpaqueGrafPtr* world, OBJ** obj, unsigned char centred, unsigned char zoomMode,
                        unsigned char noTriangle) {
    if (!obj || !*obj) return;
    Handle memory = nullptr;
    const std::vector<PointRecord> records = pointRecords(obj, &memory);
    if (records.empty()) return;

    // An object at an angle that is no rotated shape is treated as one for the call.
    const SInt16 savedAngle = (**obj).rollAngle, savedRoll = (**obj).rollRectFlag;
    const Rect savedRect2 = (**obj).rect2;
    if (savedAngle != 0 && savedRoll == 0 && (**obj).poly == 0) {
        (**obj).rollRectFlag = 1;
        (**obj).rect2 = (**obj).rect;
        (**obj).rollAngle = SInt16(-savedAngle);
    }
    // Read after the temporary change above: a plain object at 30 degrees counts as rotated here,
    // with angle -30.
    const bool rotated = (**obj).rollRectFlag != 0;
    const short angle = (**obj).rollAngle;
    const Rect objRect = (**obj).rect;
    const bool tall = objRect.bottom - objRect.top > objRect.right - objRect.left;
    const Point oc = centreOf(objRect);
    const Point vc = centreOf(viewRect());

    q7n::qd::SavedGWorld scope(world);
    setRGB(0xFFFF, 0, 0);
    // Records of other types are skipped but still counted, because i also addresses the record in
    // the handle for the write-back.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PointRecord& rec = records[i];
        if (rec.type != kPointType && rec.type != kNGLeadType) continue;
        Point p{rec.v, rec.h};
        Rect rect = rec.rect;
        // A point is first snapped to an edge of the unturned rectangle, the left one of a tall
        // object or the bottom one of a wide object, and only then turned. Snapping after the turn
        // would miss the turned edge.
        if (rec.type == kPointType) {
            if (tall)
                p.h = objRect.left;
            else
                p.v = objRect.bottom;
            if (rotated) {
                long x = p.h, y = p.v;
                rollPoint4(oc.h, oc.v, angle, &x, &y);
                p = Point{short(y), short(x)};
            }
        } else {
            if (rotated) {
                rollRect(oc.h, oc.v, angle, &rect);
                // The union with a quarter-turned copy makes the mark cover both orientations of
                // the lead.
                Rect turned = rect;
                turnRect(&turned, 90);
                UnionRect(&rect, &turned, &rect);
            }
            p = centreOf(rect);
        }
        if (centred) {
            const short dh = short(vc.h - oc.h), dv = short(vc.v - oc.v);
            p.h = short(p.h + dh);
            p.v = short(p.v + dv);
            OffsetRect(&rect, dh, dv);
        }
        if (zoomMode == 2 || zoomMode == 1) {
            // A point 20 pixels right of the view centre ends up 40 away in mode 2 and 10 away in
            // mode 1.
            const int dh = p.h - vc.h, dv = p.v - vc.v;
            p = zoomMode == 2 ? Point{short(vc.v + 2 * dv), short(vc.h + 2 * dh)}
                              : Point{short(vc.v + dv / 2), short(vc.h + dh / 2)};
            // zoomDistance moves the rectangle but keeps its size, so the size is left to the
            // inset calls that follow.
            zoomDistance(&rect, zoomMode, vc);
            if (zoomMode == 2)
                InsetRect21(&rect);
            else
                InsetRect12(&rect);
        }
        if (rec.type == kNGLeadType && memory && *memory)
            std::memcpy(*memory + i * kPointRecordSize + kPointRecordDisplay, &rect, sizeof rect);

        // p is the top-left corner of the small square, so the arrow below aims 3 pixels further
        // down and right, at its centre.
        const Rect square{p.v, p.h, short(p.v + 6), short(p.h + 6)};
        FrameRect(&square);
        if (rec.type == kPointType) {
            // For a wide object 180 flips the shaft to below the point, so the arrow points up at
            // the bottom edge; a tall object uses 270 for its left edge.
            const short arrowAngle = rotated ? angle : short(tall ? 270 : 180);
            drawArrow(centreOf(square), arrowAngle, 0);
        } else if (!noTriangle) {
            FrameTriangle(&rect, 180);
        }
    }
    setRGB(0, 0, 0);
    (**obj).rollAngle = savedAngle;
    (**obj).rollRectFlag = savedRoll;
    (**obj).rect2 = savedRect2;
}

// Draws into the current port with its current colour, so the caller sets up both. Rotated shapes
// get no marks.
void DispICGapErrorPoint(OBJ** obj, Rect, unsigned char convert) {
    if (!obj || !*obj || (**obj).rollRectFlag != 0) return;
    Handle memory = nullptr;
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    for (const PointRecord& rec : pointRecords(obj, &memory)) {
        if (rec.type != kPointType) continue;
        // An empty rectangle stands for the point, so that the rectangle conversions can be used
        // on it.
        Rect r{rec.v, rec.h, rec.v, rec.h};
        // The conversion goes to the other zoom state: points of a zoomed object become unzoomed
        // coordinates, and the reverse.
        if (convert) {
            if (zoomed)
                ZoomToUnZoomRect(&r);
            else
                UnZoomToZoomRect(&r);
        }
        const Point c = centreOf(r);
        // The diamond reaches 6 pixels each way: a centre at v 50, h 80 gives 44 to 56 by 74 to
        // 86.
        const Rect diamond{short(c.v - 6), short(c.h - 6), short(c.v + 6), short(c.h + 6)};
        PaintDiamond(&diamond);
    }
}
