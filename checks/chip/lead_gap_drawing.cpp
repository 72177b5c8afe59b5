// Drawing of a lead-gap object (its frame and the marks of its short-point list) into the current
// port, the opening of its settings panel, and the encoding of the panel's controls in the object.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "checks/chip/lead_gap.h"
#include "checks/chip/lead_gap_hooks.h"
#include "checks/chip/lead_gap_settings.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/results/result_display.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "model/settings/prefers.h"
#include "model/turns/turn_geometry.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

// Draws a lead-gap object into the current port and carries its settings between the panel and the
// object record. For drawing, drawShortLegType draws the frame, then walks the object's
// short-point list, mapping each entry from the object's rectangle to the drawn one before any
// turn. For settings, leadGapSettingsOf unpacks the record and acceptLeadGapSettings packs it
// again. A preview writes the panel's values into the record, but its end puts back only the flag
// word and the gap level. leadGapCancelOf must therefore be called before the first preview, or
// cancelling would restore previewed values.
Q7N_HOOK_BAG(q7n::chip::LeadGapHooks)

namespace q7n::chip {

LeadGapHooks& leadGapHooks() {
    return hooks::Hooks<LeadGapHooks>::get();
}

} // namespace q7n::chip

namespace {

// Types of list entries that are drawn: 2 becomes an arrow, 4 and 8 become frames; entries of
// another type are passed over.
constexpr short kShortPointKind = 2;
constexpr short kIncludedNGKind = 4;
constexpr short kIncludedGoodKind = 8;
constexpr Pattern kGapBlackPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

Point gapCentreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

bool drawingIntoLiveWorld() {
    GrafPtr port = nullptr;
    GetPort(&port);
    return port != nullptr && port == gVDWorld;
}

// p turned by degrees about c (screen coordinates: positive turns clockwise).
Point gapTurnPoint(Point p, Point c, double degrees) {
    // With 90 degrees, s is 1 and k is 0, so a point 10 pixels right of c lands 10 pixels below
    // it. lround picks the nearest pixel for negative values too.
    const double a = degrees * std::numbers::pi / 180.0, s = std::sin(a), k = std::cos(a);
    const double h = p.h - c.h, v = p.v - c.v;
    return Point{short(std::lround(c.v + h * s + v * k)), short(std::lround(c.h + h * k - v * s))};
}

// The pen, the foreground colour and the temporary turn of one drawing, put back at its end.
struct GapDrawingState {
    PenState pen{};
    RGBColor colour{};
    // Must be constructed before the drawing changes pen or colour, since the destructor restores
    // whatever was current at this moment, on each way out.
    GapDrawingState() {
        GetPenState(&pen);
        GetForeColor(&colour);
    }
    ~GapDrawingState() {
        SetPenState(&pen);
        RGBForeColor(&colour);
    }
};

// The rotated object's polygon: its base rectangle's corners turned by its angle, made when it has
// none yet.
PolyHandle gapPolygonOf(OBJ** obj) {
    // A stored polygon is returned as it is, so code that changes rect2 or rollAngle has to see to
    // the polygon as well.
    PolyHandle poly = q7n::obj::poly(obj);
    if (poly) return poly;
    // Opening and closing at once yields an empty polygon, which then receives the rectangle's
    // corners.
    poly = OpenPoly();
    ClosePoly();
    if (!poly) return nullptr;
    Rect base = (**obj).rect2;
    rectPoly(poly, &base);
    const Point c = gapCentreOf(base);
    rollPoly(poly, (**obj).rollAngle, &c);
    (**obj).poly = q7n::obj::toId(poly);
    // The object now holds the polygon: callers must not kill it, and must undo any shift they
    // give it.
    return poly;
}

// The arrow of one short point. `p` is in the object's coordinates.
void drawShortPointArrow(OBJ** obj, const Rect& objRect, const Rect& drawn, Point p, int angle, bool turned) {
    const bool wide = objRect.right - objRect.left >= objRect.bottom - objRect.top;
    const UInt16 options = q7n::obj::gapOptions(obj);
    const bool rotated = (**obj).rollRectFlag != 0;
    if (rotated || turned) {
        const Rect base = (**obj).rect2;
        const bool baseWide = base.right - base.left >= base.bottom - base.top;
        // Mapping comes before turning, because the turn is made about the centre of the drawn
        // rectangle and so needs drawn coordinates.
        Point at = p;
        MapPt(&at, &objRect, &drawn);
        // The caller sets turned only for objects without a rotation of their own, so the view's
        // angle and the object's angle are never combined.
        const short objAngle = turned ? short(-angle) : (**obj).rollAngle;
        at = gapTurnPoint(at, gapCentreOf(drawn), objAngle);
        // The quarter turns add up: an object at 30 degrees with a tall base and the option set
        // gives 30 - 90 - 90 = -150.
        short arrow = objAngle;
        if (!baseWide) arrow = short(arrow - 90);
        if (options & kGapOptionArrowTurn) arrow = short(arrow - 90);
        // Half the point's distance from the base's top or left edge, in object coordinates: p.v
        // 120 with top 100 gives 10. A turn that comes from the view uses no lift.
        const short lift = short(baseWide ? (p.v - base.top) / 2 : (p.h - base.left) / 2);
        drawArrow(at, arrow, turned ? short(0) : lift);
        return;
    }
    Point at = p;
    MapPt(&at, &objRect, &drawn);
    short arrow = wide ? 0 : 90;
    if (options & kGapOptionArrowTurn) arrow = short(-90);
    short lift = short(wide ? (p.v - objRect.top) / 2 : (p.h - objRect.left) / 2);
    // Each branch below sets the arrow anew, so neither the option's quarter turn nor the lift
    // computed above survives for an upright object in an unturned view.
    if (angle == 0 && (**obj).rollAngle == 0) {
        // onto the edge of the drawn frame that faces the view's centre
        const Point view = gapCentreOf(q7n::inspection::viewZoomState().tvRect);
        const Point c = gapCentreOf(drawn);
        lift = 0;
        if (wide) {
            // A row whose centre lies level with or below the view's centre is marked at its top
            // edge, one above it at its bottom edge.
            if (c.v >= view.v) {
                at.v = drawn.top;
                arrow = 0;
            } else {
                at.v = drawn.bottom;
                arrow = 180;
            }
        } else if (c.h < view.h) {
            at.h = drawn.right;
            arrow = 90;
        } else {
            at.h = drawn.left;
            arrow = -90;
        }
    }
    drawArrow(at, arrow, lift);
}

void frameIncluded(OBJ** obj, const Rect& objRect, const Rect& drawn, const LegShortInfo& e, bool turned,
                   int angle) {
    // Saved for each entry, so that the colour of a good entry does not carry over to the next
    // one. Entries of type 4 keep the port's current colour.
    RGBColor before;
    GetForeColor(&before);
    if (e.type == kIncludedGoodKind) {
        const RGBColor good = q7n::prefs::read<RGBColor>(offsetof(Prefers, framecolor.color));
        RGBForeColor(&good);
    }
    Rect r = e.rect;
    MapRect(&r, &objRect, &drawn);
    if ((**obj).rollRectFlag != 0 || turned) {
        short a = turned ? short(-angle) : (**obj).rollAngle;
        if (q7n::obj::gapOptions(obj) & kGapOptionFrameTurn) a = short(a - 90);
        // Only the centre is turned; the rectangle is then shifted there upright and frameRect
        // slants it. With a = 90, a centre 10 pixels right of the drawn centre moves to 10 pixels
        // below it, a shift of -10 across and +10 down. The option's quarter turn thus changes
        // both place and slant.
        const Point c = gapTurnPoint(gapCentreOf(r), gapCentreOf(drawn), a);
        OffsetRect(&r, short(c.h - (r.left + r.right) / 2), short(c.v - (r.top + r.bottom) / 2));
        frameRect(&r, a, 0, 0);
    } else {
        FrameRect(&r);
    }
    RGBForeColor(&before);
}

} // namespace

void drawShortLegStampFrame(OBJ** obj, Rect drawn, int angle, int dx, int dy) {
    if ((**obj).rollRectFlag != 0) {
        PolyHandle poly = gapPolygonOf(obj);
        if (!poly) return;
        const Rect objRect = (**obj).rect;
        // In the live world the polygon is shifted without scaling. The object's own polygon is
        // used, so the opposite shift must follow to leave it as it was.
        if (drawingIntoLiveWorld()) {
            const short dh = short(drawn.left - objRect.left), dv = short(drawn.top - objRect.top);
            OffsetPoly(poly, dh, dv);
            FramePoly(poly);
            OffsetPoly(poly, short(-dh), short(-dv));
        } else {
            // Scaling rounds the points and could not be undone exactly, so a copy is mapped and
            // then killed. HandToHand replaces the handle in copy with the duplicate; if that
            // fails, no frame is drawn.
            Handle copy = reinterpret_cast<Handle>(poly);
            if (HandToHand(&copy) != noErr) return;
            auto mapped = reinterpret_cast<PolyHandle>(copy);
            MapPoly(mapped, &objRect, &drawn);
            FramePoly(mapped);
            KillPoly(mapped);
        }
        return;
    }
    if (angle != 0) {
        PenState pen;
        GetPenState(&pen);
        PenPat(&kGapBlackPat);
        frameRect(&drawn, short(angle), short(dx), short(dy));
        SetPenState(&pen);
        return;
    }
    // a frame with open corners on the rectangle's outermost pixels
    const short l = drawn.left, t = drawn.top, r = short(drawn.right - 1), b = short(drawn.bottom - 1);
    // With left 10 and right 30 the horizontal lines cover pixels 13 to 26, leaving three free at
    // each end (10 to 12 and 27 to 29).
    MoveTo(short(l + 3), t);
    LineTo(short(drawn.right - 3 - 1), t);
    MoveTo(short(l + 3), b);
    LineTo(short(drawn.right - 3 - 1), b);
    MoveTo(l, short(t + 3));
    LineTo(l, short(drawn.bottom - 3 - 1));
    MoveTo(r, short(t + 3));
    LineTo(r, short(drawn.bottom - 3 - 1));
}

void drawShortLegType(OBJ** obj, Rect drawn, int angle, int dx, int dy) {
    // Drawn before any test of the list, so an object without marks still shows its frame.
    drawShortLegStampFrame(obj, drawn, angle, dx, dy);
    Handle list = q7n::obj::pointMem(obj);
    if (!list) return;
    if ((**obj).inspected == 0) {
        // marks of an earlier run say nothing about this board; the entries of included objects
        // stay for their own judgement
        if (!((**obj).flags & kObjFlagGapIncludesFillets)) {
            // Drawing changes the object here: the list is released and its field cleared at once,
            // so that no later call meets a dead handle.
            DisposeHandle(list);
            (**obj).pointMem = 0;
        }
        return;
    }
    if (!((**obj).flags & kObjFlagShowMarks)) return;
    // The view's turn is applied to the marks only if the object has no rotation of its own and,
    // in addition, has no polygon, stands alone in its list, or carries the option that forces it.
    const bool turned = angle != 0 && (**obj).rollRectFlag == 0 &&
                        (!q7n::obj::poly(obj) || (!q7n::obj::next(obj) && !q7n::obj::prev(obj)) ||
                         (q7n::obj::gapOptions(obj) & kGapOptionTurnAlways));
    // Has to stand before PenPat, or the black pattern would be saved as the pen to restore.
    const GapDrawingState state;
    PenPat(&kGapBlackPat);
    const Rect objRect = (**obj).rect;
    const long count = GetHandleSize(list) / long(sizeof(LegShortInfo));
    for (long i = 0; i < count; ++i) {
        LegShortInfo e;
        // The handle is dereferenced afresh for each entry and the entry copied out, since a
        // relocatable block may move while the drawing calls run.
        std::memcpy(&e, *list + i * long(sizeof(LegShortInfo)), sizeof e);
        if (e.type == kShortPointKind)
            drawShortPointArrow(obj, objRect, drawn, Point{e.rect.top, e.rect.left}, angle, turned);
        else if (e.type == kIncludedNGKind || e.type == kIncludedGoodKind)
            frameIncluded(obj, objRect, drawn, e, turned, angle);
    }
}

Boolean setICLeadGapFilter(WindowRef, OBJ** obj) {
    if (!obj) return false;
    return q7n::chip::leadGapHooks().Open_IC_GAP(obj);
}

namespace q7n::chip {

namespace {

// The panel knows only on and off, while the object stores a number. Reading takes 1 or more as
// on, so a stored 25 becomes 60 once the settings are accepted or previewed.
constexpr SInt16 kEndLeadSplitOn = 60;

bool gapBit(UInt16 word, UInt16 bit) {
    return (word & bit) != 0;
}

} // namespace

UInt16 leadGapFlagsOf(const LeadGapSettings& s, UInt16 oldFlags) {
    // Only the version bits survive from the old word; everything else is rebuilt from the
    // settings.
    UInt16 f = UInt16(oldFlags & kGapFlagVersionMask);
    f = UInt16(f + (s.detourLimit & 0x0F));
    if (s.dotSmoothing) f |= kGapFlagDotSmoothing;
    if (s.grading) f |= kGapFlagGrading;
    if (s.localContrast) f |= kGapFlagLocalContrast;
    if (s.arrange) f |= kGapFlagArrange;
    // Multiplying by 4096 puts the index at bits 12 and 13, where the reader shifts it down by 12.
    // Detour limit 5 with pitch index 2 gives 5 + 8192 = 0x2005, before the version and switch
    // bits.
    return UInt16(f + 4096 * (s.pitchIndex & 3));
}

LeadGapSettings leadGapSettingsOf(OBJ** obj) {
    using namespace q7n::obj;
    LeadGapSettings s;
    const UInt16 f = gapFlags(obj), o = gapOptions(obj);
    s.gapLevel = get<SInt16>(obj, kObjGapLevel);
    s.leadLevel = get<SInt16>(obj, kObjLeadLevel);
    s.dotSmoothing = gapBit(f, kGapFlagDotSmoothing);
    s.grading = gapBit(f, kGapFlagGrading);
    s.localContrast = gapBit(f, kGapFlagLocalContrast);
    s.arrange = gapBit(f, kGapFlagArrange);
    s.detourLimit = short(std::min<int>(f & kGapFlagDetourMask, 15));
    s.pitchIndex = short((f & kGapFlagPitchMask) >> 12);
    s.endLeadSplit = get<SInt16>(obj, kObjEndLeadSplit) >= 1;
    s.includeFillets = ((**obj).flags & kObjFlagGapIncludesFillets) != 0;
    s.colourBoost = gapBit(o, kGapOptionColourBoost);
    s.revision = gapBit(o, kGapOptionRevision);
    // A stored byte outside 0 to 5 is pulled to the nearer end, so the panel never gets a level
    // out of range.
    s.shadeLevel = short(std::clamp<int>(get<SInt8>(obj, kObjShadeLevel), 0, 5));
    s.arrowTurn = gapBit(o, kGapOptionArrowTurn);
    s.frameTurn = gapBit(o, kGapOptionFrameTurn);
    s.checkGapCount = (get<UInt8>(obj, kObjGapCountCheck) & 1) != 0;
    return s;
}

bool leadGapArrowTurnShown(OBJ** obj) {
    return (**obj).rollRectFlag != 0;
}

bool leadGapFrameTurnShown(OBJ** obj, bool filletsExist) {
    return (**obj).rollRectFlag != 0 && ((**obj).flags & kObjFlagGapIncludesFillets) && filletsExist;
}

void acceptLeadGapSettings(OBJ** obj, const LeadGapSettings& s, bool filletsExist) {
    using namespace q7n::obj;
    // The old word is read in the same statement because its version bits must pass into the new
    // one.
    set<UInt16>(obj, kObjGapFlags, leadGapFlagsOf(s, gapFlags(obj)));
    set<SInt16>(obj, kObjGapLevel, s.gapLevel);
    set<SInt16>(obj, kObjLeadLevel, s.leadLevel);
    set<SInt8>(obj, kObjShadeLevel, SInt8(std::clamp<int>(s.shadeLevel, 0, 5)));
    set<SInt16>(obj, kObjEndLeadSplit, s.endLeadSplit ? kEndLeadSplitOn : SInt16(0));
    // Without fillets the stored choice is left alone, whatever the settings say.
    if (filletsExist) {
        if (s.includeFillets)
            (**obj).flags |= kObjFlagGapIncludesFillets;
        else
            (**obj).flags &= ~kObjFlagGapIncludesFillets;
    }
    // Clears just the four options set below; the other bits of the word are kept.
    UInt16 o = UInt16(gapOptions(obj) & ~(kGapOptionColourBoost | kGapOptionRevision | kGapOptionArrowTurn |
                                          kGapOptionFrameTurn));
    if (s.colourBoost) o |= kGapOptionColourBoost;
    if (s.revision) o |= kGapOptionRevision;
    if (s.arrowTurn && leadGapArrowTurnShown(obj)) o |= kGapOptionArrowTurn;
    // Must come after the include flag is updated, because the test reads that flag from the
    // object. A choice whose control would not be shown is dropped and its bit stays clear.
    if (s.frameTurn && leadGapFrameTurnShown(obj, filletsExist)) o |= kGapOptionFrameTurn;
    set<UInt16>(obj, kObjGapOptions, o);
    set<UInt8>(obj, kObjGapCountLearned, 0);
    UInt8 check = UInt8(get<UInt8>(obj, kObjGapCountCheck) & ~1);
    if (s.checkGapCount) {
        // The count learned is that of the latest preview, which previewLeadGaps leaves in the
        // settings.
        set<UInt8>(obj, kObjGapCountLearned, UInt8(s.lastGapCount));
        check |= 1;
    }
    set<UInt8>(obj, kObjGapCountCheck, check);
    (**obj).flags |= kObjFlagChangedMark;
    // The marks were recorded under the former settings; they are kept only when the object
    // includes fillets, whose entries share this list.
    if (!((**obj).flags & kObjFlagGapIncludesFillets)) {
        if (Handle list = pointMem(obj)) DisposeHandle(list);
        (**obj).pointMem = 0;
    }
}

LeadGapCancel leadGapCancelOf(OBJ** obj) {
    using namespace q7n::obj;
    // Holds fields that a preview can leave changed; the flag word and gap level are absent
    // because endLeadGapPreview restores them itself.
    return LeadGapCancel{get<SInt16>(obj, kObjLeadLevel), get<SInt16>(obj, kObjLeadContrast),
                         get<SInt16>(obj, kObjEndLeadSplit), gapOptions(obj)};
}

void cancelLeadGapSettings(OBJ** obj, const LeadGapCancel& saved) {
    using namespace q7n::obj;
    set<SInt16>(obj, kObjLeadLevel, saved.leadLevel);
    set<SInt16>(obj, kObjLeadContrast, saved.leadContrast);
    set<SInt16>(obj, kObjEndLeadSplit, saved.endLeadSplit);
    set<UInt16>(obj, kObjGapOptions, saved.options);
}

LeadGapPreviewSaved beginLeadGapPreview(OBJ** obj, const LeadGapSettings& s) {
    using namespace q7n::obj;
    // Taken before the writes below, which overwrite both values.
    const LeadGapPreviewSaved saved{gapFlags(obj), get<SInt16>(obj, kObjGapLevel)};
    set<UInt16>(obj, kObjGapFlags, leadGapFlagsOf(s, saved.gapFlags));
    set<SInt16>(obj, kObjGapLevel, s.gapLevel);
    set<SInt16>(obj, kObjLeadLevel, s.leadLevel);
    set<SInt16>(obj, kObjEndLeadSplit, s.endLeadSplit ? kEndLeadSplitOn : SInt16(0));
    // Only the two options set here are replaced; the arrow and frame turns stay as stored.
    UInt16 o = UInt16(gapOptions(obj) & ~(kGapOptionColourBoost | kGapOptionRevision));
    if (s.colourBoost) o |= kGapOptionColourBoost;
    if (s.revision) o |= kGapOptionRevision;
    set<UInt16>(obj, kObjGapOptions, o);
    set<UInt16>(obj, kObjGapMark, kGapMark);
    return saved;
}

void endLeadGapPreview(OBJ** obj, const LeadGapPreviewSaved& saved) {
    q7n::obj::set<UInt16>(obj, kObjGapFlags, saved.gapFlags);
    q7n::obj::set<SInt16>(obj, kObjGapLevel, saved.gapLevel);
}

short previewLeadGaps(GWorldPtr work, OBJ** obj, Rect lead, LeadGapSettings& s) {
    // Between this call and endLeadGapPreview there must be no early return, or the previewed flag
    // word and level would stay in the object.
    const LeadGapPreviewSaved saved = beginLeadGapPreview(obj, s);
    ICLeadGap3 gap;
    gap.preview = 1;
    // The third version runs whatever version the object names, with analysis and preview on and
    // high speed off. It gets the address of a by-value rectangle, so moving it does not reach the
    // caller.
    const short result = gap.checkLegShortSub(work, obj, &lead, 1, 0, 1);
    endLeadGapPreview(obj, saved);
    s.lastGapCount = gap.gapCount;
    // A failed or interrupted preview turns automatic previewing off in the caller's settings; the
    // count is handed over in either case.
    if (result == -1) s.autoPreview = false;
    return result;
}

std::string detourLimitText(short detourLimit) {
    // 15 is the largest value the four bits can hold and shows as F; 10 to 14 appear as decimal
    // numbers.
    return detourLimit >= 15 ? std::string("F") : std::to_string(detourLimit);
}

std::string pitchToleranceText(short pitchIndex) {
    // Percentages in the order of the tolerance index used by leadGapPitchLimits. The mask keeps
    // the index inside the table, so 4 reads as 0 and gives 50.
    static const char* const kTexts[] = {"50", "40", "30", "20"};
    return kTexts[pitchIndex & 3];
}

} // namespace q7n::chip
