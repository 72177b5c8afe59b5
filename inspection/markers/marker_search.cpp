/*
 * Finds a marker in the camera picture and reports its box, centre and a result code. getMarker
 * does the machine part, from lamp and focus to capture and settling, then runs a picture match or
 * markerSeek. markerSeek tries the taught window and then shifted ones; each try goes through
 * autoBWLevel, which binarises a working copy, calls the centre finder and adjusts the level until
 * the size fits. The finder's sub-pixel offsets travel in the shared ovSubx and ovSuby, so
 * aidVirtualCenter has to run before another search replaces them.
 */
#include "inspection/markers/marker_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/camera_worlds.h"
#include "camera/doal_lighting.h"
#include "camera/field_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "imaging/fill/shape_measures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/board_view_port.h"
#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "inspection/step_pictures.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/linear_encoder.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_info.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

MarkerRec* mkp = &marker[0];

namespace q7n::markers {
namespace {

// Configuration entry whose bit 16 moves the search window onto the marker object's picture first.
constexpr std::size_t kConfigMarkerPictureSearch = 672;

// Column and row steps: the unshifted window first, then the eight neighbours clockwise from
// straight above.
constexpr int kRetryDirections[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0},  {1, 1},
                                        {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

bool insideRect(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

Rect worldBounds(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    return pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

UInt32 flagsOf(const MarkerRec& m) {
    return field<UInt32>(m, kMarkerFlags);
}

// Copies rect of one world into the same rect of another (depths converted).
void copyRect(GWorldPtr from, GWorldPtr to, const Rect& rect) {
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &rect, &rect, srcCopy, nullptr);
}

// One trial: the picture copied into the working world, binarised at level, and the pixels of the
// colour counted.
long binariseAndCount(GWorldPtr source, GWorldPtr work, const Rect& r, short method, long level, short inset,
                      UInt8 shape, short colour) {
    // Binarising destroys the copied picture, so each trial starts from a fresh copy. On return
    // the working world holds the picture of this very level, which the finder and the checks read
    // afterwards.
    copyRect(source, work, r);
    Rect rr = r;
    toBandWhite(GetGWorldPixMap(work), &rr, method, level, 0, inset, shape);
    return countDot(GetGWorldPixMap(work), &rr, colour);
}

struct LevelSearch {
    long level;
    long count;
    short code; // 0 done, 11 the level left its range or the trials ran out
    int trials;
};

// The self-adjusting level: trials until the count meets the target, the ratio to the target grows
// again, the level swings back, or the count stops changing.
LevelSearch searchLevel(const MarkerRec& m, GWorldPtr source, GWorldPtr work, const Rect& r, short method,
                        long level, short inset, UInt8 shape, short colour) {
    const bool colourMatch = method == 3;
    const long target = field<SInt32>(m, kMarkerDotCount);
    const int step = colourMatch ? 2 : 3;
    const int maxTrials = colourMatch ? 200 : 12;
    const long toleranceCount = target * field<SInt32>(m, kMarkerCountTolerance) / 100;
    const bool stopOnSame =
        (flagsOf(m) & kMarkerFlagCountTolerance) && field<SInt32>(m, kMarkerCountTolerance) != 0;
    double best = -1;
    long prevLevel = level, prevCount = -1;
    long levels[2] = {level, level}, counts[2] = {-1, -1}; // the trial before and the current one
    int same = 0;
    // The lower bound applies to the colour match alone; with the other methods the level may sink
    // below 1 here, and autoBWLevel looks at it after a failed search.
    auto outOfRange = [&](long l) { return colourMatch ? (l < 1 || l > 99) : l > 100; };
    for (int trial = 0; trial < maxTrials; ++trial) {
        if (outOfRange(level)) return {level, 0, kMarkerNotFound, trial};
        long count = binariseAndCount(source, work, r, method, level, inset, shape, colour);
        if (count == target) return {level, count, 0, trial + 1};
        const double c = double(colourMatch && count == 0 ? 1 : count);
        const double t = double(target);
        // Equally far above or below gives the same figure: for a target of 500, counts of 400 and
        // 625 both give 1.25. A colour match that counts 0 is computed with 1, so its ratio stays
        // finite.
        const double ratio = c == 0 ? HUGE_VAL : std::max(t / c, c / t);
        if (best < 0) {
            // A growing ratio ends the search once a trial has come within this 1.1; before that
            // the count may wander.
            if (ratio < 1.1) best = ratio;
        } else if (ratio > best) {
            // The trial before was nearer. Its level is binarised again because the working world
            // holds the newer, worse picture.
            binariseAndCount(source, work, r, method, prevLevel, inset, shape, colour);
            return {prevLevel, prevCount, 0, trial + 1};
        } else {
            best = ratio;
        }
        long next = level;
        if (count > target) next = colourMatch ? level + step : level - step;
        if (count < target) next = colourMatch ? level - step : level + step;
        levels[0] = levels[1];
        counts[0] = counts[1];
        levels[1] = level;
        counts[1] = count;
        // With a step of 3, a level of 40 that counts too much, then 37 that counts too little,
        // asks for 40 again. A swing that shows on an even trial is caught one trial later.
        if (trial % 2 == 1 && next == levels[0]) {
            // The level swings back: keep the nearer of the two.
            if (std::labs(counts[0] - target) < std::labs(count - target)) {
                binariseAndCount(source, work, r, method, levels[0], inset, shape, colour);
                return {levels[0], counts[0], 0, trial + 1};
            }
            return {level, count, 0, trial + 1};
        }
        if (colourMatch && count == prevCount) {
            if (stopOnSame && std::labs(count - target) <= toleranceCount)
                return {level, count, 0, trial + 1};
            if (++same >= 13) return {level, count, 0, trial + 1};
        } else {
            same = 0;
        }
        prevLevel = level;
        prevCount = count;
        level = next;
    }
    // The level handed back is the next one, not yet tried, so a further pass of autoBWLevel
    // resumes there instead of repeating the trials.
    return {level, prevCount, kMarkerNotFound, maxTrials};
}

} // namespace

// The shift is a quarter of the window, doubled with every pass: a window 80 wide moves by 20,
// then 40, then 80. The result may leave the view, which markerSeek tests.
Rect retryWindow(const Rect& window, int pass, int position) {
    const int stepX = ((window.right - window.left) / 4) << pass;
    const int stepY = ((window.bottom - window.top) / 4) << pass;
    const int* d = kRetryDirections[std::clamp(position, 0, 8)];
    Rect r = window;
    OffsetRect(&r, short(stepX * d[0]), short(stepY * d[1]));
    return r;
}

} // namespace q7n::markers

using namespace q7n::markers;

void iniMarker(MarkerRec* record) {
    if (!record) return;
    MarkerRec& m = *record;
    const Rect search = field<Rect>(m, kMarkerSearchRect);
    const Point size = field<Point>(m, kMarkerNominalSize);
    std::memset(&m, 0, sizeof m);
    setField(m, kMarkerSearchRect, search);
    setField(m, kMarkerNominalSize, size);
    setField<SInt32>(m, kMarkerBWLevel, 40);
    setField<SInt16>(m, kMarkerBWType, 3);
    setField<SInt16>(m, kMarkerColor, 0x7FFF);
    // The maximum height is 0 after the clear, so markerSize reads this 20 as a tolerance in
    // percent rather than a width in pixels.
    setField<SInt16>(m, kMarkerMaxWidth, 20);
    setField<UInt32>(m, kMarkerFlags, kMarkerDefaultFlags);
    setField<SInt32>(m, kMarkerCountTolerance, 5);
    setField<SInt32>(m, kMarkerShapeParam, 20);
}

void markerAfterLoad(MarkerRec* record) {
    if (!record) return;
    setField<UInt32>(*record, kMarkerFilterObj, 0);
    if (field<SInt16>(*record, kMarkerColor) == -1) setField<SInt16>(*record, kMarkerColor, 0x7FFF);
}

// Each side has two records: side 1 selects marker[2]. A side outside the table leaves mkp where
// it was.
void switchMarker(long side) {
    if (side < 0 || side >= kMarkerTableSize / 2) return;
    mkp = &marker[2 * side];
}

// Answers 0 both for a fitting size and for a check that is switched off. A maximum height other
// than 0 selects pixel limits; otherwise the maximum width is a percentage around the nominal
// size. Too large is tested first, so a box both too wide and too low counts as too large.
short markerSize(const MarkerRec* record, const Rect* found) {
    if (!record || !found) return 0;
    const MarkerRec& m = *record;
    if (!(flagsOf(m) & kMarkerFlagSizeCheck)) return 0;
    const long w = found->right - found->left, h = found->bottom - found->top;
    const short maxH = field<SInt16>(m, kMarkerMaxHeight), maxW = field<SInt16>(m, kMarkerMaxWidth);
    if (maxH != 0) {
        if (h > maxH || w > maxW) return kMarkerTooLarge;
        if (w < field<SInt16>(m, kMarkerMinWidth) || h < field<SInt16>(m, kMarkerMinHeight))
            return kMarkerTooSmall;
        return 0;
    }
    const Point nominal = field<Point>(m, kMarkerNominalSize); // v height, h width
    const double t = maxW / 100.0;
    // Nominal 48 at 20 percent: 57.6 and 38.4 are cut to 57 and 38, so widths from 38 to 57 pass.
    if (w > long(std::trunc((1 + t) * nominal.h)) || h > long(std::trunc((1 + t) * nominal.v)))
        return kMarkerTooLarge;
    if (w < long(std::trunc(nominal.h * (1 - t))) || h < long(std::trunc(nominal.v * (1 - t))))
        return kMarkerTooSmall;
    return 0;
}

void markerSizeErrorOut(short code) {
    switch (code) {
    case kMarkerTooLarge:
        myAlert("The marker is too large.");
        break;
    case kMarkerTooSmall:
        myAlert("The marker is too small.");
        break;
    default:
        break;
    }
}

short aidVirtualCenter(const MarkerRec* record, Point* centre) {
    if (!record || !centre || !(flagsOf(*record) & kMarkerFlagVirtualCentre)) return 0;
    double h = centre->h + ovSubx / 10.0, v = centre->v + ovSuby / 10.0;
    const double vx = field<double>(*record, kMarkerVirtualCenterX);
    const double vy = field<double>(*record, kMarkerVirtualCenterY);
    // The distance to the virtual centre is cut towards it in half-pixel steps; a virtual
    // coordinate of 0 leaves the axis alone. With vx 99.25, centre 100 and ovSubx 1, h is 100.1,
    // the distance 0.85 becomes 0.5, and the resulting 99.75 is stored as 99.
    if (vx != 0) h = std::trunc((h - vx) * 2) * 0.5 + vx;
    if (vy != 0) v = std::trunc((v - vy) * 2) * 0.5 + vy;
    centre->h = short(h);
    centre->v = short(v);
    // The offsets are used up here, so a second call cannot add them again.
    ovSubx = ovSuby = 0;
    return 1;
}

long waittingForMarker() {
    const long perUnit = gWantsWorld != 0 ? 500 : 1000;
    // A negative setting counts as 0. A setting of 200 waits 200 milliseconds, or 100 while
    // gWantsWorld is not 0.
    const std::uint64_t settle =
        std::uint64_t(std::max<SInt32>(0, q7n::prefs::read<SInt32>(kPrefMarkerSettleTime))) *
        std::uint64_t(perUnit);
    const std::uint64_t start = q7n::time::microseconds();
    long refreshes = 0;
    while (q7n::time::microseconds() - start < settle) {
        doSGIdle(nullptr, 0);
        ++refreshes;
        if (inspectBreak(gMainWin)) break;
    }
    if (refreshes == 0) {
        doSGIdle(nullptr, 0);
        refreshes = 1;
    }
    return refreshes;
}

// Window and centre are written on success alone. The averaging changes the picture in world
// before the search, and that change remains after a failure.
short autoBWLevel(MarkerRec* record, GWorldPtr world, Rect* window, short method, long level, short colour,
                  Point* centre) {
    if (!record || !world || !window || !centre) return kMarkerNotFound;
    MarkerRec& m = *record;
    const Point nominal = field<Point>(m, kMarkerNominalSize);
    const Rect view = worldBounds(world);
    if (nominal.h == 0 || nominal.v == 0 || EmptyRect(window) || !insideRect(*window, view))
        return kMarkerNotTaught;
    Rect r = *window;
    short inset = 0;
    if (method == 3) {
        Rect grown = r;
        // The colour match gets a border of 4 pixels, passed on as inset -4, when the grown window
        // still lies in the view; otherwise it works on the plain window.
        InsetRect(&grown, -4, -4);
        if (insideRect(grown, view)) {
            r = grown;
            inset = -4;
        }
    }
    // The window averaged over further frames: one with the DOAL lighting wanted, else two.
    makeBlendPicture_OLD(world, r, short(gHasDOAL && gWantsWorld != 0 ? 1 : 2));
    GWorldPtr work = nullptr;
    // The working world takes r as its bounds, so its coordinates are those of world, and boxes
    // and centres need no conversion.
    if (NewGWorld(&work, 32, &r, nullptr, nullptr, 0) != noErr || !work) return kMarkerNotFound;
    const UInt8 shape =
        UInt8((field<UInt8>(m, kMarkerShapeFlags) & 1) ? 3 : field<SInt16>(m, kMarkerMatchType));
    // The colour match leaves the marker white; the other methods keep the marker's own colour.
    const short counted = method == 3 ? short(0x7FFF) : colour;
    const long target = field<SInt32>(m, kMarkerDotCount);
    const bool levelSearch = target != 0 && (method != 3 || (flagsOf(m) & kMarkerFlagLevelSearch));
    short result = kMarkerNotFound, previousSize = 0;
    Rect found = r;
    Point c{0, 0};
    for (int pass = 0; pass < 16; ++pass) {
        long count = 0;
        if (levelSearch) {
            const LevelSearch s = searchLevel(m, world, work, r, method, level, inset, shape, counted);
            level = s.level;
            count = s.count;
            if (s.code != 0) {
                result = s.code;
                // A level outside 1 to 100 leaves nothing to try. Otherwise the trials ran out,
                // and the next pass goes on from the level returned.
                if (method == 3 || s.level > 100 || s.level < 1) break;
                continue;
            }
            if (method != 3 && s.trials >= 11) {
                result = kMarkerNotFound;
                continue;
            }
            // With a target of 1000, counts from 870 to 1176 are accepted. The max keeps the
            // division defined when nothing was counted.
            const double q = double(target) / double(std::max(count, 1L));
            if (count == 0 || q < 0.85 || q > 1.15) {
                result = count > target ? kMarkerTooLarge : kMarkerTooSmall;
                break;
            }
        } else {
            binariseAndCount(world, work, r, method, level, inset, shape, counted);
        }
        // The finder may overwrite both, so each pass starts again from the whole window and from
        // the caller's centre, in which the rectangle tracer expects the marker size.
        found = r;
        c = *centre;
        if (jumpTomarkerProc(work, &found, &c, short(counted != 0), shape) != 0) {
            result = kMarkerNotFound;
            break;
        }
        short size = markerSize(&m, &found);
        if (size == 0 && method == 3 && (flagsOf(m) & kMarkerFlagShapeCheck) &&
            shapeCheck(GetGWorldPixMap(work), &found, shape, field<SInt32>(m, kMarkerShapeParam), counted) !=
                0)
            size = kMarkerShapeMismatch;
        result = size;
        if (size == 0 || size == kMarkerShapeMismatch || method == 3) break;
        // A verdict that flips between too small and too large means the steps of 3 have jumped
        // over the fitting size, so the loop ends with the newer verdict.
        if (previousSize != 0 && size != previousSize) break;
        previousSize = size;
        // Too small: a bright marker needs a lower level, a dark one a higher; too large the opposite.
        const bool bright = colour != 0;
        // The comparison joins both cases: a bright marker found too small at 40 goes to 37, a
        // dark one to 43.
        level += (size == kMarkerTooSmall) == bright ? -3 : 3;
    }
    if (result == 0) {
        // The caller's world receives the binarised window, so after a success the camera picture
        // is gone from that part.
        copyRect(work, world, r);
        *window = found;
        *centre = c;
    }
    DisposeGWorld(work);
    return result;
}

short markerSeek(GWorldPtr world, MarkerRec* record, Rect* found, Point* centre) {
    if (!world || !record || !found || !centre) return kMarkerNotFound;
    MarkerRec& m = *record;
    Rect window = field<Rect>(m, kMarkerSearchRect);
    if (OBJ** filterObj = markerFilterObject(m);
        filterObj && (myConfig[kConfigMarkerPictureSearch] & 0x10000)) {
        // The retries further down shift around this moved window, not around the taught
        // rectangle.
        const Point shift = findOffsetByPicture(world, filterObj);
        OffsetRect(&window, shift.h, shift.v);
    }
    const short method = field<SInt16>(m, kMarkerBWType);
    const long level = field<SInt32>(m, kMarkerBWLevel);
    const short colour = field<SInt16>(m, kMarkerColor);
    auto attempt = [&](const Rect& w) {
        Rect r = w;
        Point c = *centre;
        const short code = autoBWLevel(&m, world, &r, method, level, colour, &c);
        if (code == 0) {
            *found = r;
            *centre = c;
        }
        return code;
    };
    short code = attempt(window);
    if (code == 0) return 0;
    const Rect view = worldBounds(world);
    const short passes = q7n::prefs::read<SInt16>(kPrefMarkerRetryCount);
    // A retry count of 0 leaves it at the first attempt. Position 0 of each pass repeats the
    // unshifted window after the live view has been stepped.
    for (int pass = 0; pass < passes; ++pass) {
        q7n::time::sleepTicks(2);
        doSGIdle(nullptr, 0);
        if (inspectBreak(gMainWin)) return code;
        doSGIdle(nullptr, 0);
        for (int k = 0; k < 9; ++k) {
            const Rect w = retryWindow(window, pass, k);
            // A shifted window that leaves the view is skipped without touching the code, so the
            // final answer is that of the last window searched.
            if (!insideRect(w, view)) continue;
            code = attempt(w);
            if (code == 0) return 0;
        }
    }
    return code;
}

namespace q7n::markers {

void sideLampOffAfterSearch() {
    if (q7n::camera::isRGBDOAL2())
        gSideLampFF_Mode = false;
    else
        q7n::machine::setSideLamp(0);
}

} // namespace q7n::markers

// Lamp, world and first focus are set before the move, so that the capture is made under them, and
// the settling wait comes before the search. Once the lamp is on, every exit has to pass lampOff.
short getMarker(MarkerRec* record, WindowRef window, GWorldPtr world, Rect* found, Point* centre) {
    if (!record || !world || !found || !centre) return kMarkerMoveFailed;
    MarkerRec& m = *record;
    OBJ** filterObj = markerFilterObject(m);
    const Rect view = q7n::inspection::viewZoomState().tvRect;
    if (world != gVDWorld) q7n::camera::setZoomRect(view);
    const bool sideLamp = (flagsOf(m) & kMarkerFlagSideLamp) != 0;
    if (sideLamp) q7n::machine::setSideLamp(1);
    if (filterObj) SwitchWorld_NoCapture((**filterObj).worldNo);

    const LongPoint target{field<SInt32>(m, kMarkerX), field<SInt32>(m, kMarkerY)};
    auto lampOff = [&] {
        if (sideLamp) q7n::markers::sideLampOffAfterSearch();
    };
    if (!gMMCBIsTHT) zFocusUpDownCell(target, 3);
    if (!q7n::camera::moveAndCaptre(window, world, target)) {
        lampOff();
        return kMarkerMoveFailed;
    }
    if (getHasUpDownCam() == 3) {
        // On a positive answer the picture is taken again. If that second capture fails it is just
        // logged, and the search goes on with what the world holds.
        if (zFocusUpDownCell(target, 1) > 0) {
            if (!q7n::camera::moveAndCaptre(window, world, target))
                DebugPrintfWithTime("moveAndCaptre failed. at getMarker");
        } else if (!filterObj || !((**filterObj).blockFlags & kObjBlockFlagOwnZ)) {
            moveUpDownCam(0);
        }
    }
    waittingForMarker();
    AdjustPositionWithEncoder();
    q7n::inspection::setRoboTypeImage(filterObj);

    short code = kMarkerOK;
    Rect window2 = field<Rect>(m, kMarkerSearchRect);
    const short match = field<SInt16>(m, kMarkerMatchType);
    if (match == 2 && filterObj) {
        // The marker object's picture is found by the cell-aid match; the centre is the view's
        // centre moved by the difference found.
        window2 = (**filterObj).rect;
        Point diff{0, 0};
        // Point takes v first. In a view of 480 rows and 640 columns starting at 0, a difference
        // of v 5 and h -3 gives the centre (245, 317).
        if (calcCenterMarkerDiff(world, filterObj, &diff, getMarkerPercent(filterObj))) {
            *centre = Point{short((view.top + view.bottom) / 2 + diff.v),
                            short((view.left + view.right) / 2 + diff.h)};
            *found = window2;
            (**filterObj).inspected = 1;
        } else {
            code = kMarkerNotFound;
        }
    } else {
        code = markerSeek(world, &m, found, centre);
        if (code == kMarkerOK) aidVirtualCenter(&m, centre);
    }
    // Switched off before the code is looked at, so a failed search does not leave the lamp on.
    lampOff();
    if (code != kMarkerOK) return code;
    if (!(field<UInt8>(m, kMarkerShapeFlags) & 1))
        q7n::inspection::boardViewPort().drawCrossLine(reinterpret_cast<CGrafPtr>(world), found, 1);
    gWorld2gMainWin(world);
    // Other match types, the picture match among them, end here without a size check or a monitor
    // entry.
    if (match != 0 && match != 1) return kMarkerOK;
    const short size = markerSize(&m, found);
    AddMarkerBrowaer(world, *found, *centre, filterObj ? (**filterObj).kind : short(0));
    return size;
}
