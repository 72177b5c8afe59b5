/*
 * Keeps the stage's movement limits as two opposite corners plus a height, in millimetres in a
 * working dictionary and in 0.01 mm in the preferences. A settings window and a four-page
 * assistant both edit the one dictionary of the shared model, so an edit lasts only once it is
 * stored, and reopening the window or page 0 of the assistant reloads the stored values. Corners
 * are captured from the stage's current position. Free functions turn the limits into drawing
 * geometry, and others list and pick heights and outline the selected object.
 */
#include "camera/z_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "camera/z_scale.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::camera {

namespace {

// A millimetre value back to 0.01 mm, to the nearest unit: a value read as stored / 100 in float
// (123.45 is 123.4499...) goes back to the same stored number.
SInt32 zLimitUnits(float mm) {
    return SInt32(std::lround(double(mm) * 100.0));
}

// Float holds whole units exactly only up to 16,777,216; beyond that the trip back through
// zLimitUnits may miss the stored number.
float zLimitMillimetres(long units) {
    return float(units) / 100.0f;
}

} // namespace

// An unknown key reads as 0, which looks the same as a limit that is not set; setValue ignores
// such a key.
float ZLimitDictionary::value(std::string_view key) const {
    if (key == kZLimitLeftKey) return movable_limit_left;
    if (key == kZLimitRightKey) return movable_limit_right;
    if (key == kZLimitFrontKey) return fmovable_limit_front;
    if (key == kZLimitRearKey) return fmovable_limit_rear;
    if (key == kZLimitHeightKey) return fmovable_limit_height;
    return 0;
}

void ZLimitDictionary::setValue(std::string_view key, float mm) {
    if (key == kZLimitLeftKey) movable_limit_left = mm;
    if (key == kZLimitRightKey) movable_limit_right = mm;
    if (key == kZLimitFrontKey) fmovable_limit_front = mm;
    if (key == kZLimitRearKey) fmovable_limit_rear = mm;
    if (key == kZLimitHeightKey) fmovable_limit_height = mm;
}

ZLimitDictionary readStoredZLimits() {
    ZLimitDictionary v;
    v.movable_limit_left = zLimitMillimetres(prefs::read<SInt32>(kPrefZLimitLeft));
    v.movable_limit_right = zLimitMillimetres(prefs::read<SInt32>(kPrefZLimitRight));
    v.fmovable_limit_front = zLimitMillimetres(prefs::read<SInt32>(kPrefZLimitFront));
    v.fmovable_limit_rear = zLimitMillimetres(prefs::read<SInt32>(kPrefZLimitRear));
    v.fmovable_limit_height = zLimitMillimetres(prefs::read<SInt32>(kPrefZLimitHeight));
    return v;
}

// Writes all five values, the height included, so the dictionary must have been loaded first even
// when only a corner was changed.
void storeZLimits(const ZLimitDictionary& v) {
    prefs::write<SInt32>(kPrefZLimitLeft, zLimitUnits(v.movable_limit_left));
    prefs::write<SInt32>(kPrefZLimitRight, zLimitUnits(v.movable_limit_right));
    prefs::write<SInt32>(kPrefZLimitFront, zLimitUnits(v.fmovable_limit_front));
    prefs::write<SInt32>(kPrefZLimitRear, zLimitUnits(v.fmovable_limit_rear));
    prefs::write<SInt32>(kPrefZLimitHeight, zLimitUnits(v.fmovable_limit_height));
}

// Fits the travel into the view at a whole number of units per point. With a view of 300 by 200,
// an image width of 50 and a travel of 33000 by 25000, the inset is 10 and the usable width 280;
// the scales are 118 and 126, the larger wins, and the travel is drawn 261 by 198 from (19.5, 1).
ZLimitViewGeometry zMoveLimitViewGeometry(const ZLimitViewValues& v, double viewWidth, double viewHeight,
                                          double imageWidth, bool mirrored) {
    ZLimitViewGeometry g;
    const long inset = long(imageWidth) / 5;
    // A view too small to hold anything draws at the scale of one point per unit rather than
    // dividing by nothing.
    const long width = std::max(1L, long(viewWidth) - 2 * inset);
    const long height = std::max(1L, long(viewHeight));
    // The + 1 makes up for the integer division, so the travel never exceeds the space, and keeps
    // the scale at least 1 when the travel is 0.
    g.scale = std::max(v.maxX / width + 1, v.maxY / height + 1);
    const long travelW = v.maxX / g.scale, travelH = v.maxY / g.scale;
    const double x0 = (viewWidth - double(travelW)) / 2.0;
    const double y0 = (viewHeight - double(travelH)) / 2.0;
    g.travel = CGRect{{CGFloat(x0), CGFloat(y0)}, {CGFloat(travelW), CGFloat(travelH)}};
    // An edge at exactly 0 counts as not set, and one such edge is enough to leave the area,
    // buttons and corners at their defaults.
    g.hasArea = v.left != 0 && v.right != 0 && v.top != 0 && v.bottom != 0;
    if (!g.hasArea) return g;
    // Mirroring counts from the right end of the travel: at scale 126 and travel width 261, edge
    // 6300 is 50 points in, or 211 when mirrored.
    auto xOf = [&](long edge) {
        const long x = edge / g.scale;
        return x0 + double(mirrored ? travelW - x : x);
    };
    auto yOf = [&](long edge) { return y0 + double(edge / g.scale); };
    const double xl = xOf(v.left), xr = xOf(v.right), yf = yOf(v.bottom), yr = yOf(v.top);
    // Mirroring puts the left edge to the right of the right one, so the origin takes the smaller
    // value and the size the absolute difference.
    g.area = CGRect{{CGFloat(std::min(xl, xr)), CGFloat(std::min(yf, yr))},
                    {CGFloat(std::abs(xr - xl)), CGFloat(std::abs(yr - yf))}};
    g.button1Y = long(yr);
    g.button2Y = long(yf);
    // Corner 1 is left and front, corner 2 right and rear, the same pairing getRealPos4Zlimit uses
    // when it captures them.
    g.corner1 = CGPoint{CGFloat(xl), CGFloat(yf)};
    g.corner2 = CGPoint{CGFloat(xr), CGFloat(yr)};
    return g;
}

// Divides in float and so keeps the fraction that the geometry drops: a top of 6350 at scale 126
// lies 50.4 points down here, 50 there. The geometry must already be computed, since its scale is
// the divisor.
ZLimitButtonYs getButtonYs(const ZLimitViewValues& v, const ZLimitViewGeometry& g) {
    const float scale = float(g.scale);
    return {g.travel.origin.y + float(v.top) / scale, g.travel.origin.y + float(v.bottom) / scale};
}

void ZMoveLimits::openZAxisMoveLimitWin(long state) {
    limitWindowExpandStatus = 1;
    // Reloading drops edits left over from a cancelled session; drawLimitView has to follow, as it
    // copies from this dictionary.
    MovementLimitController = readStoredZLimits();
    directionState = readLimitWindowDirection();
    drawLimitView();
    limitWindowExpandStatus = state;
}

ZLimitStep ZMoveLimits::zMoveLimitAction(long tag) {
    switch (tag) {
    case 0:
        storeZLimits(MovementLimitController);
        writeLimitWindowDirection(directionState);
        // The call is passed no values, so the preferences are written before it.
        setZdeMovableLimit();
        return ZLimitStep::Close;
    case 1:
        return ZLimitStep::Close;
    case 2:
        limitWindowExpandStatus = limitWindowExpandStatus == 0 ? 1 : 0;
        return ZLimitStep::Resize;
    case 3:
        getRealPos4Zlimit(2);
        drawLimitView();
        return ZLimitStep::Redraw;
    case 4:
        getRealPos4Zlimit(1);
        normaliseCorners();
        drawLimitView();
        return ZLimitStep::Redraw;
    default:
        return ZLimitStep::Stay;
    }
}

// Page 0 starts over from the stored limits and refreshes the remembered copies; pages 1 to 3
// leave the dictionary alone, so the corners captured on the way survive.
void ZMoveLimits::openZAxisLimitAssistantWin(long page) {
    aPage = std::clamp(page, 0L, 3L);
    assistantShown = true;
    if (aPage == 0) {
        rememberStored();
        MovementLimitController.movable_limit_left = movable_limit_left_org;
        MovementLimitController.movable_limit_right = movable_limit_right_org;
        MovementLimitController.fmovable_limit_front = fmovable_limit_front_org;
        MovementLimitController.fmovable_limit_rear = fmovable_limit_rear_org;
        MovementLimitController.fmovable_limit_height = fmovable_limit_height_org;
    }
}

// A break closes the assistant without storing, while every other path returns its own step.
// Nothing is stored before tag 0 on page 3, so cancelling earlier leaves the preferences as they
// were.
ZLimitStep ZMoveLimits::zMoveLimitAssistantAction(long tag) {
    auto next = [this] {
        openZAxisLimitAssistantWin(aPage + 1);
        return ZLimitStep::NextPage;
    };
    switch (aPage) {
    case 0:
        if (tag == 0) return next();
        if (tag == 1) break;
        if (tag == 2) {
            preZLimitClear();
            return ZLimitStep::AskClear;
        }
        return ZLimitStep::Stay;
    case 1:
    case 2:
        if (tag == 0) {
            getRealPos4Zlimit(aPage);
            // Sorting waits for the second corner because it compares both; the operator may
            // therefore pick any two opposite corners.
            if (aPage == 2) normaliseCorners();
            return next();
        }
        if (tag == 1) break;
        return ZLimitStep::Stay;
    case 3:
        if (tag == 0) {
            storeAndRecompute();
            return ZLimitStep::Stay;
        }
        if (tag == 1) break;
        if (tag == 3) {
            assistantShown = false;
            // Page 0 reads the preferences again, so a restart after storing begins with the
            // limits just stored.
            openZAxisLimitAssistantWin(0);
            return ZLimitStep::Restart;
        }
        return ZLimitStep::Stay;
    default:
        return ZLimitStep::Stay;
    }
    closeAssistant();
    return ZLimitStep::Close;
}

void ZMoveLimits::closeAssistant() {
    assistantShown = false;
}

// The page number doubles as the corner number. Off pages 1 and 2 a late tick does nothing, so it
// cannot overwrite a corner already captured.
bool ZMoveLimits::positionTimerRuns() const {
    return assistantShown && (aPage == 1 || aPage == 2);
}

void ZMoveLimits::getPosTimerTask() {
    if (positionTimerRuns()) getRealPos4Zlimit(aPage);
}

// Fills one corner from the stage position, taken as 0.01 mm; another corner number changes
// nothing, and the height is never touched.
void ZMoveLimits::getRealPos4Zlimit(long corner) {
    const LongPoint p = getRealPos();
    if (corner == 1) {
        MovementLimitController.movable_limit_left = zLimitMillimetres(p.h);
        MovementLimitController.fmovable_limit_front = zLimitMillimetres(p.v);
    } else if (corner == 2) {
        MovementLimitController.movable_limit_right = zLimitMillimetres(p.h);
        MovementLimitController.fmovable_limit_rear = zLimitMillimetres(p.v);
    }
}

// Clears nothing yet: it hands back the question, and zMoveLimitClear does the clearing.
std::string ZMoveLimits::preZLimitClear() {
    setZdeMovableLimit();
    return kZLimitClearQuestion;
}

void ZMoveLimits::zMoveLimitClear(long store) {
    MovementLimitController.movable_limit_left = 0;
    MovementLimitController.movable_limit_right = 0;
    MovementLimitController.fmovable_limit_front = 0;
    MovementLimitController.fmovable_limit_rear = 0;
    if (store == 1) storeAndRecompute();
    // Runs after any store, so the remembered values match the preferences: zeros when store is 1,
    // otherwise the limits still stored, which rememberValue can bring back.
    rememberStored();
}

// Puts the remembered corners back and stores them, with the height as the dictionary has it now.
// rememberStored must have run before, or the members' initial values would be stored.
void ZMoveLimits::rememberValue() {
    MovementLimitController.movable_limit_left = movable_limit_left_org;
    MovementLimitController.movable_limit_right = movable_limit_right_org;
    MovementLimitController.fmovable_limit_front = fmovable_limit_front_org;
    MovementLimitController.fmovable_limit_rear = fmovable_limit_rear_org;
    storeAndRecompute();
}

// Only refreshes the values the view is drawn from, so it must be called again after a change to
// the dictionary. Front goes to bottom and rear to top.
void ZMoveLimits::drawLimitView() {
    view_.maxX = prefs::read<SInt32>(kPrefStageTravelX);
    view_.maxY = prefs::read<SInt32>(kPrefStageTravelY);
    view_.left = zLimitUnits(MovementLimitController.movable_limit_left);
    view_.right = zLimitUnits(MovementLimitController.movable_limit_right);
    view_.bottom = zLimitUnits(MovementLimitController.fmovable_limit_front);
    view_.top = zLimitUnits(MovementLimitController.fmovable_limit_rear);
}

void ZMoveLimits::storeAndRecompute() {
    storeZLimits(MovementLimitController);
    setZdeMovableLimit();
}

// Orders each axis on its own: left 120 and right 80 become 80 and 120, whatever front and rear
// hold.
void ZMoveLimits::normaliseCorners() {
    auto& d = MovementLimitController;
    if (d.movable_limit_left > d.movable_limit_right) std::swap(d.movable_limit_left, d.movable_limit_right);
    if (d.fmovable_limit_front > d.fmovable_limit_rear)
        std::swap(d.fmovable_limit_front, d.fmovable_limit_rear);
}

// Reads the preferences rather than the dictionary, so edits not yet stored are not remembered.
void ZMoveLimits::rememberStored() {
    const ZLimitDictionary stored = readStoredZLimits();
    movable_limit_left_org = stored.movable_limit_left;
    movable_limit_right_org = stored.movable_limit_right;
    fmovable_limit_front_org = stored.fmovable_limit_front;
    fmovable_limit_rear_org = stored.fmovable_limit_rear;
    fmovable_limit_height_org = stored.fmovable_limit_height;
}

ZMoveLimits& zMoveLimits() {
    static ZMoveLimits model;
    return model;
}

// The array must end with kNoMovePoint. Items keep the array's order, so an item's index is also
// its value's index; 1234 is listed as "12.34".
std::vector<std::string> selectMovePointZItems(const long* values) {
    std::vector<std::string> items;
    if (!values) return items;
    for (const long* v = values; *v != kNoMovePoint; ++v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(*v) / 100.0);
        items.emplace_back(text);
    }
    return items;
}

// Walks to the terminator instead of indexing directly, so an item past the end gives
// kNoMovePoint: with 100 and 250 listed, item 1 gives 250 and item 2 none.
long selectMovePointZAnswer(const long* values, bool ok, int item) {
    if (!values || !ok || item < 0) return kNoMovePoint;
    for (int i = 0; values[i] != kNoMovePoint; ++i)
        if (i == item) return values[i];
    return kNoMovePoint;
}

void dispZLimitMenu(long) {
    if (!gSelObj || !*gSelObj || !gMainWin) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    CGContextRef c = nullptr;
    if (QDCreateCGContextForPort(port, &c) != noErr || !c) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    const Rect r = (**gSelObj).rect;
    // QuickDraw orientation: y downwards from the port's top edge.
    CGContextTranslateCTM(c, 0, CGFloat(bounds.bottom - bounds.top));
    CGContextScaleCTM(c, 1, -1);
    const CGFloat cx = CGFloat(r.left + r.right) / 2, cy = CGFloat(r.top + r.bottom) / 2;
    // The last transform applies first to the drawing: the centre moves to the origin, the
    // rotation happens there, and the centre moves back, so the outline turns in place.
    CGContextTranslateCTM(c, cx, cy);
    CGContextRotateCTM(c, CGFloat(kZLimitOutlineAngle));
    CGContextTranslateCTM(c, -cx, -cy);
    CGContextStrokeRect(
        c, CGRect{{CGFloat(r.left), CGFloat(r.top)}, {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}});
    CGContextRelease(c);
}

} // namespace q7n::camera
