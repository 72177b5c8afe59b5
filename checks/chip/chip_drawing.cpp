// The chip object's drawing in the board view and the editor's profile graph. Everything draws
// into the current port (or the one given) and leaves its pen, colour and port as it found them.
#include "checks/chip/chip_drawing.h"

#include <algorithm>
#include <iterator>

#include "checks/chip/chip_param.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

// Draws a chip object's frame and, for one judged NG, the marks of what failed, plus the graph of
// the sampled profile. DrawChipParts draws the frame and end bars, then hands over to
// DrawChipParts_NGDisp, which takes the stored result rectangles from the object's own coordinates
// into the view and marks them there. The shift arrow goes through a hook. The graph reads the
// shared sampleCopy, which drawSamplingInfo0 empties and ties to an object.
Q7N_HOOK_BAG(q7n::chip::ChipDrawingHooks)

namespace q7n::chip {

ChipDrawingHooks& chipDrawingHooks() {
    return hooks::Hooks<ChipDrawingHooks>::get();
}

} // namespace q7n::chip

namespace {

long gChipPaintView = 0;

// A part of the object framed turned about the object's centre: its own turning-centre offsets
// are the object's plus the difference of the two centres.
void frameChipPartTurned(const Rect& part, const Rect& object, int angle, int dh, int dv) {
    const Point oc = Rect2Center(&object);
    const Point pc = Rect2Center(&part);
    // The turning centre must come out the same for each part. With the object's centre at h 100,
    // the part's at 80 and dh 5, the part gets 25, and 80 + 25 equals 100 + 5.
    frameRect(&part, short(angle), short(dh + oc.h - pc.h), short(dv + oc.v - pc.v));
}

bool chipJudgedNG(OBJ** obj) {
    // The NG flag alone is not enough: an object not yet inspected shows no marks.
    return ((**obj).flags & kObjFlagNG) != 0 && (**obj).inspected != 0;
}

QDFloatPoint chipDrawCentre(const Rect& r) {
    const DoublePoint c = fRect2Center(&r);
    return QDFloatPoint{float(c.h), float(c.v)};
}

} // namespace

void DrawChipParts(OBJ** obj, const Rect* viewRect, int angle, int dh, int dv) {
    if (!obj || !*obj || !viewRect || (**obj).kind != kKindCHIP) return;
    PenState saved;
    GetPenState(&saved);
    const short w = saved.pnSize.h;
    if (w >= 4) PenSize(3, 3);
    const short extra = w <= 1 ? 0 : (w == 2 ? 1 : 2);
    const Rect r = *viewRect;
    frameRect(&r, short(angle), short(dh), short(dv));

    Rect first, second;
    // The bars sit on the short ends: left and right for a wide or square object, above and below
    // for a tall one. Each is 3 thick and lies just outside the frame.
    if (r.right - r.left >= r.bottom - r.top) {
        first = Rect{r.top, short(r.left - 3), short(r.bottom + extra), r.left};
        second = Rect{r.top, r.right, short(r.bottom + extra), short(r.right + 3)};
        if (w >= 3) OffsetRect(&first, -1, 0);
    } else {
        first = Rect{short(r.top - 3), short(r.left - extra), r.top, r.right};
        second = Rect{r.bottom, short(r.left - extra), short(r.bottom + 3), r.right};
        if (w >= 3) OffsetRect(&second, 0, 1);
    }
    PenSize(1, 1);
    frameChipPartTurned(first, r, angle, dh, dv);
    frameChipPartTurned(second, r, angle, dh, dv);
    // Restored before the marks are drawn, so they use the caller's pen and not the 1 by 1 pen of
    // the bars.
    SetPenState(&saved);

    // Bit 21 of the flag word: the object shows its result marks.
    if (chipJudgedNG(obj) && ((**obj).flags & kObjFlagPackGeometryMark) != 0) {
        GrafPtr port = nullptr;
        GetPort(&port);
        DrawChipParts_NGDisp(obj, port, viewRect, angle, dh, dv, q7n::chip::chipFoundOffsetWord(obj));
    }
}

void DrawChipParts_NGDisp(OBJ** obj, CGrafPtr port, const Rect* viewRect, int angle, int dh, int dv,
                          UInt16 shifted) {
    if (!obj || !*obj || !viewRect || !chipJudgedNG(obj)) return;
    const Chip* chip = getChipPartsPtr(obj);
    if (!chip) return;
    RGBColor savedColour;
    GetForeColor(&savedColour);
    const q7n::qd::SavedPort saved(port);

    Rect origin = (**obj).rect;
    // Result rectangles count from the object's top left corner, so the source frame for MapRect
    // starts at 0, 0. For a 40 by 20 object shown 80 by 40 at left 100, a region from 10 to 20
    // lands at 120 to 140.
    OffsetRect(&origin, short(-origin.left), short(-origin.top));
    const short width = origin.right, height = origin.bottom;
    const bool upright = height > width;
    const SInt16 angleResult = q7n::chip::chipAngleResult(obj);
    const SInt16 shiftResult = q7n::chip::chipShiftResult(obj);
    const q7n::chip::ChipFoundOffset offset = q7n::chip::chipFoundOffset(shifted);
    const Rect view = *viewRect;

    Rect remembered[5] = {};
    for (int i = 0; i < 5; ++i) {
        const ChipPartResult& res = chip->result[i];
        const bool colourNG = res.color_match < 0, sizeNG = res.size_match < 0;
        // A failed angle or shift needs the places of regions that passed as well, so these are
        // skipped only when neither failed.
        if (!colourNG && !sizeNG && angleResult == 0 && shiftResult == 0) continue;
        Rect r = res.rect;
        if (upright) {
            // Back from the chip frame (turned a quarter counter-clockwise) to the object's own.
            rollRect(0, 0, 90, &r);
            // The quarter turn about 0, 0 leaves the rectangle left of the origin, and the width
            // brings it back. In an object 20 wide, the point h 5, v 2 of the chip frame ends at h
            // 18, v 5.
            OffsetRect(&r, width, 0);
        }
        if (shifted) OffsetRect(&r, short(offset.h), short(offset.v));
        MapRect(&r, &origin, &view);
        // Stored before the next test, since the angle line and the arrow also use regions that
        // get no frame of their own.
        remembered[i] = r;
        if (!colourNG && !sizeNG) continue;
        // A region that failed both limits shows the colour mark only.
        RGBForeColor(colourNG ? &kChipColorNGColour : &kChipSizeNGColour);
        frameChipPartTurned(r, view, angle, dh, dv);
    }

    if (angleResult != 0) {
        QDFloatPoint a = chipDrawCentre(remembered[kChipLeftElectrode]);
        QDFloatPoint b = chipDrawCentre(remembered[kChipRightElectrode]);
        // CGLine takes no angle, so the two ends are turned about the view's centre here.
        // DoublePoint holds v first, hence the swapped order.
        if (angle != 0) {
            const DoublePoint c = fRect2Center(&view);
            for (QDFloatPoint* p : {&a, &b}) {
                DoublePoint d{p->v, p->h};
                fRollPoint(c.h, c.v, -angle, &d);
                *p = QDFloatPoint{float(d.h), float(d.v)};
            }
        }
        GrafPtr current = nullptr;
        GetPort(&current);
        CGLine(current, a, b, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    }

    if (shiftResult != 0) {
        const Rect& body = remembered[kChipBody];
        const QDFloatPoint start = chipDrawCentre(body);
        QDFloatPoint end = start;
        // Only the sign of the shift counts; the arrow is always one body height long, or one body
        // width when upright. Positive points up, which in an upright object becomes right after
        // the quarter turn. A body 30 high centred at v 50 gives an end at v 20.
        if (!upright)
            end.v += float(shiftResult > 0 ? -(body.bottom - body.top) : body.bottom - body.top);
        else
            end.h += float(shiftResult > 0 ? body.right - body.left : -(body.right - body.left));
        q7n::chip::chipDrawingHooks().ArrowLineAngle(start.h, start.v, end.h, end.v, start.h, start.v,
                                                     float(angle));
    }

    RGBForeColor(&savedColour);
}

void drawSamplingInfo0(OBJ** obj) {
    sampleCopy.count = 0;
    sampleCopy.object = obj;
}

void drawSamplingInfo(const Rect* rect) {
    // Bounded by the array's size, so a larger count cannot read past its end.
    const int n = std::min<int>(sampleCopy.count, int(std::size(sampleCopy.values)));
    if (!rect || n <= 0 || sampleCopy.height <= 0) return;
    const NSRect graph{NSPoint{0, 0}, NSSize{float(n), float(sampleCopy.height)}};
    const NSRect view{NSPoint{float(rect->left), float(rect->top)},
                      NSSize{float(rect->right - rect->left), float(rect->bottom - rect->top)}};
    GrafPtr port = nullptr;
    GetPort(&port);
    auto at = [&](float x, float y) {
        const NSPoint p = NSMapPt(NSPoint{x, y}, graph, view);
        return QDFloatPoint{p.x, p.y};
    };
    for (int i = 1; i < n; ++i)
        CGLine(port, at(float(i - 1) + 0.5f, sampleCopy.values[i - 1]),
               at(float(i) + 0.5f, sampleCopy.values[i]), 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    const float mean = sampleCopy.mean, plusSigma = sampleCopy.meanPlusSigma;
    // Halfway between the two stored levels: mean 80 and upper level 100 give 90.
    const float threshold = mean + (plusSigma - mean) / 2.0f;
    CGLine(port, at(0, plusSigma), at(float(n), plusSigma), 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    CGLine(port, at(0, threshold), at(float(n), threshold), 0.5f, 0.0f, 0.5f, 1.0f, 1.0f);
    CGLine(port, at(0, mean), at(float(n), mean), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

long paintView() {
    return gChipPaintView;
}

void setPaintView(long mode) {
    gChipPaintView = mode;
}
