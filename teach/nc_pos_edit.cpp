// The NC position edit without its window: the record flips and turns, the origin, the corner and
// centre teaching and the point conversion through the taught quadrilateral.
//
// Invariant: pointCorner holds either nothing or four corners in corner order whose origin points
// are the corners of realRect; every stage of the teaching reads realRect through WhichCorner, so
// realRect is set together with the corners (CreatePointCorner) and by every layout.
#include "teach/nc_pos_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "camera/live_view_step.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/marker_map.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/shell_state.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/quad_remap.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/command_buttons.h"
#include "teach/nc_records.h"
#include "teach/teach_hooks.h"

// Moves NC placement records until they match the real board. Flips and turns rewrite the records
// directly; layout then maps them into view boxes that search uses to find the clicked one.
// Setting the origin shifts the records onto the stage position and creates four corners, and
// later arrow keys move the stage so that teachFromStage can store how far a real part lies from
// its data position. finishOK finally sends the records through ConvertPoint, which bends them by
// those corner and centre offsets. The centre state lives in globals and the corners in the model,
// so layout must run before search, and the corners must exist before teaching.
Handle q7n::teach::nchd = nullptr;
UInt8 q7n::teach::one_opend = 0;
SInt32 q7n::teach::gNCPosEdit_Win_form = 0;
SInt32 q7n::teach::gNC_step90 = 0;
UInt8 q7n::teach::gHasCenter = 0;
SInt32 q7n::teach::gCenterDiff[2] = {0, 0};
UInt8 q7n::teach::isCenter = 0;

namespace q7n::teach {

namespace {

// The bounding rectangle of the non-empty records, no sign change.
LongRect posEditBounds(Handle records) {
    // With no non-empty record the rectangle comes back inside out, left above right;
    // posEditRealRect turns that into a usable one.
    LongRect r{};
    getNCRect(records, &r, false);
    return r;
}

NSRect posEditRealRect(const LongRect& r) {
    // Records on one line (or a single record) span no width or no height: that side gets one unit,
    // centred on them, so that the map's scale stays finite.
    const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    // A single record at X 500 gives left 499.5 and width 1, so the record sits in the middle. An
    // inside-out rectangle has a negative width and ends up as a one-unit square at -1.
    const double left = w >= 1 ? double(r.left) : (double(r.left) + r.right) / 2 - 0.5;
    const double top = h >= 1 ? double(r.top) : (double(r.top) + r.bottom) / 2 - 0.5;
    return NSMakeRect(float(left), float(top), float(std::max(w, 1.0)), float(std::max(h, 1.0)));
}

// The live view of the main window refreshed with each job in turn.
void posEditRefresh(std::initializer_list<short> jobs) {
    for (short job : jobs) doSGIdle(gMainWin, job);
}

// The casts drop the fraction toward zero: 10.7 becomes 10 and -10.7 becomes -10.
LongPoint posEditPoint(float x, float y) {
    return LongPoint{SInt32(x), SInt32(y)};
}

} // namespace

NCFormat* ncRecords(Handle records) {
    return records ? reinterpret_cast<NCFormat*>(*records) : nullptr;
}

bool ncAllAnglesStep90(Handle records) {
    const long n = ncRecordCount(records);
    const NCFormat* rec = ncRecords(records);
    // Negative multiples pass as well, since -90 % 90 is 0. Empty records are tested like the
    // others.
    for (long i = 0; i < n; ++i)
        if (rec[i].angle % 90 != 0) return false;
    return true;
}

std::string ncSizeText(Handle records) {
    // The true extremes of the parts: X is stored negated and CAD Y is often negative, so neither
    // the largest may start at 0 nor the smallest at a fixed large value. No part: no size.
    SInt32 maxX = std::numeric_limits<SInt32>::min(), maxY = maxX;
    SInt32 minX = std::numeric_limits<SInt32>::max(), minY = minX;
    const long n = ncRecordCount(records);
    const NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        if (ncIsEmpty(rec[i])) continue;
        maxX = std::max(maxX, rec[i].x);
        maxY = std::max(maxY, rec[i].y);
        minX = std::min(minX, rec[i].x);
        minY = std::min(minY, rec[i].y);
    }
    // The smallest can exceed the largest only when the loop met no part, because one part sets
    // all four values.
    if (minX > maxX) maxX = minX = maxY = minY = 0;
    char text[96];
    // Board units are 10 um, so X from -12000 to -2000 prints as a width of 100.00. The
    // subtraction is done in double and cannot overflow.
    std::snprintf(text, sizeof text, "Width %0.2f   Height %0.2f (mm)", (double(maxX) - minX) / 100.0,
                  (double(maxY) - minY) / 100.0);
    return text;
}

void resetNCPosEditForms() {
    gGarberAllZoom = 1;
    gNCPosEdit_Win_form = 0;
    gNCPosEdit_Win_form2 = 0;
    gNCPosEdit_Win_roll = 0;
    gNCPosEdit_Win_H = 0;
    gNCPosEdit_Win_V = 0;
}

bool ncFlipHorizontal(Handle records) {
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        rec[i].x = -rec[i].x;
        // The selection is dropped with the flip, so setOrigin refuses until a record is chosen
        // again.
        rec[i].selState = 0;
        // 90 becomes 270 and 360 becomes 0. Zero takes the second branch and stays 0 instead of
        // becoming 360.
        rec[i].angle = rec[i].angle > 0 ? 360 - rec[i].angle : -rec[i].angle;
    }
    // Outside a switched Gerber form only the records change; the flip flags that the Gerber
    // reader uses stay as they were.
    if (gNCPosEdit_Win_form2 == 0) return false;
    gNCPosEdit_Win_form2 = 1;
    // The flag toggles, so two horizontal flips cancel out just as the negated X values do.
    gNCPosEdit_Win_H = gNCPosEdit_Win_H ? 0 : 1;
    return gNCPosEdit_Win_roll == 0;
}

bool ncFlipVertical(Handle records) {
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        rec[i].y = -rec[i].y;
        rec[i].selState = 0;
        const SInt32 a = rec[i].angle;
        // The two steps together give 180 minus the angle, kept within 0 to 359. For 0, shifted is
        // 270 and the result 450 - 270 = 180; for 90, shifted is 0 and the angle stays 90; 270
        // also stays.
        const SInt32 shifted = a < 90 ? a + 270 : a - 90;
        rec[i].angle = 90 - shifted >= 0 ? 90 - shifted : 450 - shifted;
    }
    if (gNCPosEdit_Win_form2 == 0) return false;
    gNCPosEdit_Win_form2 = 2;
    gNCPosEdit_Win_V = gNCPosEdit_Win_V ? 0 : 1;
    return gNCPosEdit_Win_roll == 0;
}

void ncTurn90(Handle records, bool clockwiseBox) {
    // The middle is taken once, before the loop. Measured again while records move, it would shift
    // and the parts would lose their places relative to each other.
    const LongRect r = posEditBounds(records);
    const long cx = long((double(r.left) + r.right) / 2);
    const long cy = long((double(r.top) + r.bottom) / 2);
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        if (ncIsEmpty(rec[i])) continue;
        long x = rec[i].x, y = rec[i].y;
        rollPoint2(cx, cy, clockwiseBox ? 90.0 : 270.0, &x, &y);
        rec[i].x = SInt32(x);
        rec[i].y = SInt32(y);
        // Both branches add a quarter turn. With the box off, 0 gives -270, because % keeps the
        // sign, and the next line lifts it to 90.
        SInt32 a = clockwiseBox ? (rec[i].angle + 90) % 360 : (rec[i].angle - 270) % 360;
        if (a < 0) a += 360;
        rec[i].angle = a;
        rec[i].selState = 0;
    }
    if (gNCPosEdit_Win_form2 != 0) gNCPosEdit_Win_form2 = 3;
    // The turn total grows in the NC form too, and once it is not zero the flips no longer answer
    // that the turn button must be disabled.
    gNCPosEdit_Win_roll += clockwiseBox ? 90 : 270;
}

short ncPosEditResult(short modalAnswer) {
    if (modalAnswer != 1) return 0;
    // The second form wins because the flips and turns rewrite it: opened with form 2 and then
    // turned, the window answers 3. With both at 0 the answer is 1.
    if (gNCPosEdit_Win_form2 != 0) return short(gNCPosEdit_Win_form2);
    if (gNCPosEdit_Win_form != 0) return short(gNCPosEdit_Win_form);
    return 1;
}

short Open_NCPosEdit_Win(Handle records) {
    // Refused before nchd is touched, so a second call cannot swap the records under the edit
    // already running.
    if (one_opend) return 0;
    one_opend = 1;
    nchd = records;
    TeachHooks& hooks = teachHooks();
    q7n::ui::hiliteButton(3, 1);
    // The hook must return only when the window is finished, since the open flag is dropped right
    // after it.
    const short result = hooks.open_NCPosEdit_Win(records);
    q7n::ui::hiliteButton(1, 1);
    // Cleared here rather than by the window's closing alone, so that a window that could not be
    // built does not refuse every later opening.
    one_opend = 0;
    return result;
}

void ShowHide_NCPosEdit_Win(short hide) {
    if (one_opend) teachHooks().showHide_NCPosEdit_Win(hide);
}

// ---- NCPosModel ------------------------------------------------------------------------------------

std::vector<NCMark> NCPosModel::layout(NSRect bounds, NSRect* areaRect, NSRect* centre) {
    std::vector<NCMark> marks;
    if (chipSize == 0) chipSize = 12;
    ncRect = posEditBounds(records);
    realRect = posEditRealRect(ncRect);
    viewRect = NSInsetRect(NSProportionalRect(NSInsetRect(bounds, 2, 2), realRect, false), 4, 4);
    if (areaRect) *areaRect = viewRect;
    // An inset of width / 2.5 on both sides leaves the middle fifth: 500 points wide gives 100.
    // WhichCorner uses the same ratio on the board, so the drawn region and the tested one agree.
    if (centre) *centre = NSInsetRect(viewRect, viewRect.size.width / 2.5f, viewRect.size.height / 2.5f);
    // Half a mark is kept free on each side so that an unturned mark on the edge of the NC area
    // still lies inside viewRect. It must be set before viewPointOf is called below.
    markArea_ = NSInsetRect(viewRect, chipSize / 2, chipSize / 2);
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        if (ncIsEmpty(rec[i])) continue;
        const NSPoint p = viewPointOf(float(rec[i].x), float(rec[i].y));
        SInt32 angle = rec[i].angle;
        // Rounds to the nearest quarter by integer division: 44 gives 0, 45 gives 90 and 350 gives
        // 360, which is drawn like 0. Only the local copy is rounded; the record keeps its angle.
        if (gNC_step90) angle = (angle + 45) / 90 * 90;
        NCMark m;
        m.index = int(i);
        m.marker = rec[i].marker;
        m.selState = rec[i].selState;
        if (m.marker == -1 || m.marker == -2 || m.marker == -3) {
            // Markers get a square two thirds of the mark size, 8 points for the default 12, and
            // are not turned.
            const float side = chipSize * 2 / 3;
            m.box = NSMakeRect(p.x - side / 2, p.y - side / 2, side, side);
        } else {
            bool lying;
            const bool upright = angle == 90 || angle == 270;
            // In 90-degree steps a quarter turn is shown by swapping width and height, and turn
            // stays 0. Otherwise the box keeps its shape and the drawing must turn it. Angle 90 in
            // view mode 0 with size 12 gives a box 6 wide and 12 high.
            if (gNC_step90) {
                lying = (!upright && viewHV == 0) || (upright && viewHV == 1);
            } else {
                lying = viewHV == 0;
                m.turn = float(angle);
            }
            const float w = lying ? chipSize : chipSize / 2;
            const float h = lying ? chipSize / 2 : chipSize;
            m.box = NSMakeRect(p.x - w / 2, p.y - h / 2, w, h);
        }
        // The box before turning is stored in whole points for search, so clicks are tested
        // against the unturned box.
        rec[i].viewBox[kNCBoxY] = SInt16(m.box.origin.y);
        rec[i].viewBox[kNCBoxX] = SInt16(m.box.origin.x);
        rec[i].viewBox[kNCBoxHeight] = SInt16(m.box.size.height);
        rec[i].viewBox[kNCBoxWidth] = SInt16(m.box.size.width);
        marks.push_back(m);
    }
    return marks;
}

NSPoint NCPosModel::viewPointOf(float x, float y) const {
    NSPoint p = NSMapPt(NSMakePoint(x, y), realRect, markArea_);
    const float middle = markArea_.origin.x + markArea_.size.width / 2;
    // Mirrors about the vertical middle of markArea_: with an area from 10 to 110 the middle is
    // 60, and 30 becomes 90. Y is left alone.
    p.x = 2 * middle - p.x;
    return p;
}

int NCPosModel::search(NSPoint p) const {
    const long n = ncRecordCount(records);
    const NCFormat* rec = ncRecords(records);
    // Where marks overlap or share an edge, the record with the lowest index is answered.
    for (long i = 0; i < n; ++i) {
        if (ncIsEmpty(rec[i])) continue;
        const NSRect box = NSMakeRect(rec[i].viewBox[kNCBoxX], rec[i].viewBox[kNCBoxY],
                                      rec[i].viewBox[kNCBoxWidth], rec[i].viewBox[kNCBoxHeight]);
        if (p.x >= box.origin.x && p.x <= box.origin.x + box.size.width && p.y >= box.origin.y &&
            p.y <= box.origin.y + box.size.height)
            return int(i);
    }
    return -1;
}

void NCPosModel::clearCenters() {
    gHasCenter = 0;
    gCenterDiff[0] = gCenterDiff[1] = 0;
    isCenter = 0;
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    // State 3 marks the record the centre was taught on. The reference (1) and the origin record
    // (2) keep their states.
    for (long i = 0; i < n; ++i)
        if (rec[i].selState == 3) rec[i].selState = 0;
}

void NCPosModel::CreatePointCorner() {
    // Existing corners are kept, so a second call does not wipe what was taught.
    if (pointCorner) return;
    ncRect = posEditBounds(records);
    realRect = posEditRealRect(ncRect);
    const float minX = float(ncRect.left), minY = float(ncRect.top);
    const float maxX = float(ncRect.right), maxY = float(ncRect.bottom);
    const NSPoint at[4] = {{maxX, maxY}, {minX, maxY}, {minX, minY}, {maxX, minY}};
    std::array<NCPointCorner, 4> corners;
    // Moved points start equal to the origin points, so converting before any teaching leaves the
    // records where they are.
    for (int c = 0; c < 4; ++c) corners[c] = NCPointCorner{at[c].x, at[c].y, at[c].x, at[c].y, 0};
    pointCorner = corners;
    const LongPoint stage = getRealPos();
    // The quadrant the stage is in now becomes the key quadrant. After setOrigin that is where the
    // origin record lies; its corner is the fixed reference and is not taught.
    key_part = WhichCorner(stage.h, stage.v);
    // Comes after WhichCorner because that call sets isCenter, which must start cleared here.
    clearCenters();
}

int NCPosModel::WhichCorner(long x, long y) {
    const NSRect inner = NSInsetRect(realRect, realRect.size.width / 2.5f, realRect.size.height / 2.5f);
    // Overwritten by each call, so a caller must read isCenter before the next corner test. The
    // corner number is answered even for a point in the centre region.
    isCenter = NSPointInRect(NSMakePoint(float(x), float(y)), inner) ? 1 : 0;
    const double midX = double(realRect.origin.x) + realRect.size.width / 2;
    const double midY = double(realRect.origin.y) + realRect.size.height / 2;
    // A point on a middle line counts to the larger side. In an area from 0 to 1000 by 0 to 500,
    // (200, 100) is corner 2 and (500, 250) is corner 0.
    if (double(y) < midY) return double(x) < midX ? 2 : 3;
    return double(x) < midX ? 1 : 0;
}

bool NCPosModel::ConvertPoint(LongPoint* p) {
    if (!pointCorner) return false;
    const std::array<NCPointCorner, 4>& c = *pointCorner;
    LongPoint before[4], after[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = posEditPoint(c[i].originPointX, c[i].originPointY);
        after[i] = posEditPoint(c[i].movedPointX, c[i].movedPointY);
    }
    // Without a taught centre one mapping covers the whole area; with one, the area is split into
    // four quadrants that meet at the moved centre.
    if (!gHasCenter) return LongPointReMapping4(p, before, after);

    const SInt32 minX = before[2].h, minY = before[2].v, maxX = before[0].h, maxY = before[0].v;
    const SInt32 midX = SInt32((double(minX) + maxX) / 2), midY = SInt32((double(minY) + maxY) / 2);
    // Edge middles in corner-order naming: right (0-3), bottom (0-1), left (1-2), top (2-3).
    const LongPoint edges[4] = {{maxX, midY}, {midX, maxY}, {minX, midY}, {midX, minY}};
    LongPoint movedEdges[4];
    // The edge middles go through the plain four-corner mapping. Neighbouring quadrants share
    // these moved points, so the correction stays continuous along their common border.
    for (int i = 0; i < 4; ++i) {
        movedEdges[i] = edges[i];
        LongPointReMapping4(&movedEdges[i], before, after);
    }
    const LongPoint centre{midX, midY};
    // The offset is added to the centre of the data, not to its four-corner position, because
    // teachFromStage measures it from the data position.
    const LongPoint movedCentre{midX + gCenterDiff[0], midY + gCenterDiff[1]};
    // Each quadrant: its corner, the edge middle met first going round, the centre, the other
    // edge middle (a cycle, as the remapping wants it).
    struct Quadrant {
        int corner, edgeA, edgeB;
    };
    static constexpr Quadrant quadrants[4] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 0}};
    for (const Quadrant& q : quadrants) {
        const LongPoint k = before[q.corner];
        const SInt32 lowX = std::min(k.h, centre.h), highX = std::max(k.h, centre.h);
        const SInt32 lowY = std::min(k.v, centre.v), highY = std::max(k.v, centre.v);
        // Both borders are included, so a point on a middle line fits two quadrants and the first
        // in the table takes it.
        if (p->h < lowX || p->h >= highX + 1 || p->v < lowY || p->v >= highY + 1) continue;
        const LongPoint from[4] = {k, edges[q.edgeA], centre, edges[q.edgeB]};
        const LongPoint to[4] = {after[q.corner], movedEdges[q.edgeA], movedCentre, movedEdges[q.edgeB]};
        return LongPointReMapping4(p, from, to);
    }
    std::puts("part ?");
    return false;
}

void NCPosModel::ConvertPoint_Fix() {
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    for (long i = 0; i < n; ++i) {
        if (ncIsEmpty(rec[i])) continue;
        LongPoint p{rec[i].x, rec[i].y};
        // The answer is not needed: with no corners the point is unchanged and only the angle
        // below is negated.
        ConvertPoint(&p);
        rec[i].x = p.h;
        rec[i].y = p.v;
        rec[i].angle = -rec[i].angle;
    }
}

void NCPosModel::finishOK(bool clockwiseBox) {
    if (clockwiseBox) {
        const long n = ncRecordCount(records);
        NCFormat* rec = ncRecords(records);
        // With the box on, a part at 90 goes to -90 here and back to 90 in ConvertPoint_Fix; with
        // it off, it ends at -90.
        for (long i = 0; i < n; ++i) rec[i].angle = -rec[i].angle;
    }
    ConvertPoint_Fix();
}

bool NCPosModel::setOrigin() {
    const long selected = getSelectNCdata(records);
    const LongPoint stage = getRealPos();
    // A stage at exactly 0, 0 counts as having no position. The refusal comes before any record is
    // moved.
    if (selected < 0 || (stage.h == 0 && stage.v == 0)) return false;
    // The shift must come before the corners are made, because their origin points are taken from
    // the records' bounds.
    offsetSelectNCdata(records);
    CreatePointCorner();
    // State 2 keeps the origin record from serving as teaching reference, and mouseDown, which
    // clears only state 1, leaves it marked.
    ncRecords(records)[selected].selState = 2;
    return true;
}

void NCPosModel::mouseDown(int index, unsigned modifiers, bool doubleClick, bool ncForm) {
    const long n = ncRecordCount(records);
    if (index < 0 || index >= n) return;
    NCFormat* rec = ncRecords(records);
    NCFormat& hit = rec[index];
    // Markers are set only on a record already chosen, and only while the board has no marker of
    // its own.
    if ((modifiers & kNCControl) && ncForm && hit.selState != 0 &&
        !boardview::getMarkerInBlock(-1, getHeadObj())) {
        switch (hit.marker) {
        case 0: {
            long markers = 0, mainAt = -1, subAt = -1;
            for (long i = 0; i < n; ++i) {
                if (rec[i].marker == 0) continue;
                ++markers;
                if (rec[i].marker == -1) mainAt = i;
                if (rec[i].marker == -2) subAt = i;
            }
            // Control-clicks give out the main marker (-1), then the sub marker (-2), then the
            // third (-3), which must also pass the position check against the other two.
            if (markers == 0) {
                hit.marker = -1;
            } else if (markers == 1) {
                hit.marker = -2;
            } else if (markers == 2 && mainAt >= 0 && subAt >= 0) {
                if (checkMarkersPoints_forNCData(rec[mainAt].x, rec[mainAt].y, rec[subAt].x, rec[subAt].y,
                                                 hit.x, hit.y, -6, ncRect) == 1)
                    hit.marker = -3;
            }
            break;
        }
        case -1:
            // The others are defined relative to the main marker, so removing it clears them all;
            // removing the sub marker takes the third with it.
            for (long i = 0; i < n; ++i) rec[i].marker = 0;
            break;
        case -2:
            hit.marker = 0;
            for (long i = 0; i < n; ++i)
                if (rec[i].marker == -3) rec[i].marker = 0;
            break;
        case -3:
            hit.marker = 0;
            break;
        default:
            break;
        }
        return;
    }
    for (long i = 0; i < n; ++i)
        if (rec[i].selState == 1) rec[i].selState = 0;
    // Before the origin is set a click selects. Afterwards a single click only drops the
    // reference, and a double click is needed to choose a new one.
    if (!pointCorner) {
        hit.selState = 1;
    } else if (doubleClick) {
        // The stage goes to where the corners taught so far place the part, so the operator has
        // only the remaining error to correct.
        LongPoint p{hit.x, hit.y};
        ConvertPoint(&p);
        Aptp(p.h, p.v);
        posEditRefresh({6, 6, 6, 3});
        // The origin record and the centre record keep their states 2 and 3.
        if (hit.selState == 0) hit.selState = 1;
    }
}

long NCPosModel::arrowStep(unsigned modifiers) {
    double step = boardview::pixelToRealZoom(1.0);
    for (unsigned m : {unsigned(kNCControl), unsigned(kNCOption), unsigned(kNCCommand)})
        if (modifiers & m) step *= 8;
    // The factors of 8 apply before the fraction is dropped: 0.4 units per pixel with Control
    // gives 3.2, so 3. Without a modifier it would be 0 and is raised to 1, so that the key still
    // moves the stage.
    const long whole = long(step);
    return whole > 0 ? whole : 1;
}

bool NCPosModel::keyDown(int keyCode, unsigned modifiers) {
    auto afterMove = [] {
        gZoomRect = ::tvRect;
        posEditRefresh({6, 6, 6, 3});
    };
    switch (keyCode) {
    case kNCKeyF1:
        boardview::ffDZoom2();
        afterMove();
        return false;
    case kNCKeyClear:
        if (pointCorner) {
            // The corners stay and only their offsets go, so the origin and the key quadrant
            // remain valid.
            for (NCPointCorner& c : *pointCorner) {
                c.movedPointX = c.originPointX;
                c.movedPointY = c.originPointY;
                c.flag = 0;
            }
            clearCenters();
        }
        return false;
    case kNCKeyLeft:
    case kNCKeyRight:
    case kNCKeyDown:
    case kNCKeyUp:
        break;
    default:
        return false;
    }
    if (pointCorner) {
        const LongPoint stage = getRealPos();
        // In the key quadrant arrows are refused unless the stage is in the centre region.
        // WhichCorner must stand first, because it sets the isCenter tested after it.
        if (WhichCorner(stage.h, stage.v) == key_part && !isCenter) {
            posEditRefresh({3});
            return false;
        }
    }
    if (modifiers & kNCShift) {
        // Indexed by the key code, which runs from 123 to 126: Down is 125, so index 2 and pitch
        // 133.
        static constexpr SInt16 pitch[4] = {130, 131, 133, 132}; // left, right, down, up
        boardview::moveScreenPich(pitch[keyCode - kNCKeyLeft]);
    } else {
        const long step = arrowStep(modifiers);
        switch (keyCode) {
        case kNCKeyLeft:
            // Left is the positive X direction because X is stored negated.
            Iptp(step, 0);
            break;
        case kNCKeyRight:
            Iptp(-step, 0);
            break;
        case kNCKeyDown:
            Iptp(0, -step);
            break;
        default:
            Iptp(0, step);
            break;
        }
    }
    afterMove();
    // Teaching reads the stage position, so it must follow the move.
    if (pointCorner) teachFromStage();
    return true;
}

void NCPosModel::teachFromStage() {
    if (!pointCorner) return;
    const long n = ncRecordCount(records);
    NCFormat* rec = ncRecords(records);
    // A record in state 1 is preferred; the centre record is used only when there is none, so that
    // further arrow keys can refine the centre.
    long ref = -1;
    for (long i = 0; i < n && ref < 0; ++i)
        if (rec[i].selState == 1) ref = i;
    for (long i = 0; i < n && ref < 0; ++i)
        if (rec[i].selState == 3) ref = i;
    if (ref < 0) return;
    const LongPoint stage = getRealPos();
    // Measured from the record's data position, so each key press replaces the whole offset
    // instead of adding to it. A record at (1000, 2000) with the stage at (1012, 1995) gives 12
    // and -5.
    const double dx = double(stage.h) - rec[ref].x, dy = double(stage.v) - rec[ref].y;
    // The record's quadrant decides which corner is taught, not the stage's, which may already lie
    // across a border.
    const int c = WhichCorner(rec[ref].x, rec[ref].y);
    if (c == key_part && !isCenter) return;
    if (isCenter) {
        gCenterDiff[0] = SInt32(dx);
        gCenterDiff[1] = SInt32(dy);
        gHasCenter = 1;
        // Only one record may carry the centre mark, so the old one is cleared before the
        // reference changes from 1 to 3.
        for (long i = 0; i < n; ++i)
            if (rec[i].selState == 3) rec[i].selState = 0;
        rec[ref].selState = 3;
        return;
    }
    std::array<NCPointCorner, 4>& k = *pointCorner;
    k[c].movedPointX = float(k[c].originPointX + dx);
    k[c].movedPointY = float(k[c].originPointY + dy);
    k[c].flag = 1;
    const int next = (c + 1) % 4, previous = (c + 3) % 4;
    int chosen;
    // One neighbour takes the same offset as a first estimate, but never the key corner. When the
    // key corner lies opposite, the nearer neighbour is used: in an area 3000 wide and 1000 high
    // with key 0, teaching corner 2 also moves corner 1.
    if (next == key_part) {
        chosen = previous;
    } else if (previous == key_part) {
        chosen = next;
    } else {
        auto distance = [&](int i) {
            return std::hypot(double(k[i].originPointX) - k[c].originPointX,
                              double(k[i].originPointY) - k[c].originPointY);
        };
        chosen = distance(previous) > distance(next) ? next : previous;
    }
    // A corner taught on its own part is not overwritten. The estimate leaves flag at 0, so later
    // teaching can still replace it.
    if (k[chosen].flag == 0) {
        k[chosen].movedPointX = float(k[chosen].originPointX + dx);
        k[chosen].movedPointY = float(k[chosen].originPointY + dy);
    }
}

} // namespace q7n::teach
