/*
 * Climbs over camera heights to the highest edge level, and scans a grid over gVDWorld for the
 * cell to focus on, where low levels win. autoFocus hands runFocusSearch one callback that moves
 * the camera and one that measures the live frame, and the search alternates them until its step
 * table is used up. getFocusTarget and focusTest share focusGridOf and draw their figures into a
 * private copy, so the marks never reach the pixels being measured. The rest reads the mode
 * setting, remembers the last stage move and sets up focus stamps.
 */
#include "camera/autofocus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "imaging/filters/noise.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

namespace {

constexpr int kMaxFocusColumns = 10;
constexpr float kUnmeasured = 100.0f;

// 12.349 and 12.341 both become 12.34, so the search sees a tie, which counts neither as better
// nor as worse.
float afFloored(float level) {
    return std::floor(level * 100.0f) / 100.0f;
}

Rect afBounds(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world != nullptr) GetPortBounds(world, &r);
    return r;
}

bool afInside(const Rect& inner, const Rect& outer) {
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// The text of a value drawn into the current port at (h, v) in a colour.
void afDrawValue(short h, short v, float value, const RGBColor& color) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    Str255 p;
    CopyCStringToPascal(text, p);
    RGBForeColor(&color);
    MoveTo(h, v);
    DrawString(p);
}

// The usable range of a search: from the zero point less the side's standard height down by the
// stroke.
void afRange(long& low, long& high) {
    high = long(getZeroPointUpDownCam()) - long(getSideStandardHeight(gSide));
    low = high - getStrokeUpDownCam();
}

LongPoint gHS_ZbeforMovePoint{0, 0};
WindowRef gHS_ZbeforWindow = nullptr;

} // namespace

// Neighbouring cells share an edge. In a 640 x 480 frame at (0, 0), cell(1, 2) has top 24 + 144 =
// 168 and left 32 + 288 = 320.
Rect FocusGrid::cell(int r, int c) const {
    Rect x;
    x.top = short(frame.top + iv + r * s);
    x.left = short(frame.left + ih + c * s);
    x.bottom = short(x.top + s);
    x.right = short(x.left + s);
    return x;
}

// Three rows take 90 % of the height, and the columns are as many such squares as fit in 90 % of
// the width. A 640 x 480 frame gives s = 144, n = 4, iv = 24 and ih = (640 - 576) / 2 = 32.
FocusGrid focusGridOf(const Rect& frame) {
    FocusGrid g;
    g.frame = frame;
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    g.s = short(h * 90 / 300);
    // A frame less than 4 pixels high has s = 0, which must not become a divisor.
    g.n = g.s > 0 ? 90 * w / (g.s * 100) : 0;
    g.iv = int(double(h) * 10 * 0.5 / 100 + double((h * 90 / 100) % 3) * 0.5);
    g.ih = int(double(w - g.n * g.s) * 0.5);
    return g;
}

// Walks from cur, keeps the best reading, and turns back after a second worse reading or a second
// move cut off at a limit. The search ends when all four steps are spent. Both callbacks must be
// set, as they are called untested.
long runFocusSearch(const FocusSearch& io, long cur, long low, long high, int mode) {
    const auto level = [&] { return afFloored(io.measure()); };
    float best = level();
    long bestPos = cur;
    long pos = cur;
    if (mode == 5) {
        high = std::max(high, cur + 100);
        low = std::min(low, cur - 100);
    }
    const long dLow = std::labs(cur - low);
    const long dHigh = std::labs(high - cur);
    // The first run heads for the nearer limit; a start on a limit heads away from it, as there is
    // no room beyond.
    int dir = dLow < dHigh ? -1 : 1;
    if (dLow == 0 || dHigh == 0) dir = -dir;

    // k indexes the step, hits counts moves cut off at a limit, worse counts readings below the
    // best, and mark is 1 once the current step has had an unforced reversal.
    int k = 0, hits = 0, worse = 0, mark = 0;
    // Reverses the direction; the step shrinks at once when forced, else at every second reversal.
    // The next run starts from the best height: going on from the far point, a run of the smaller
    // step could see two worse readings before it came back to the best one and reverse there, so
    // that the search ended a whole step or more beside a smooth peak (0.34 mm for a peak at 1234
    // approached from 0, with the last step 0.1 mm).
    const auto reverse = [&](bool forced) {
        pos = bestPos;
        dir = -dir;
        hits = 0;
        worse = 0;
        if (forced || mark) {
            ++k;
            mark = 0;
        } else {
            mark = 1;
        }
    };
    while (k < 4) {
        const long step = kFocusSteps[k];
        pos += step * dir;
        if (pos < low) {
            pos = low;
            ++hits;
        } else if (pos > high) {
            pos = high;
            ++hits;
        }
        // The first move cut off was still measured at the limit; a second would only measure that
        // height again.
        if (hits >= 2) {
            reverse(true);
            continue;
        }
        io.moveTo(pos);
        const float l = level();
        if (l > best) {
            best = l;
            bestPos = pos;
            // Nothing better lies behind: the range there is cut.
            if (dir < 0)
                high = pos - step * dir;
            else
                low = pos - step * dir;
            continue;
        }
        if (l == best) continue;
        // The first worse reading since the last reversal is tolerated (an improvement does not
        // clear the count).
        if (++worse < 2) continue;
        if (hits > 0) {
            reverse(true);
            continue;
        }
        // Two worse readings bound the peak. With step 100 going up, an improvement at 300 has set
        // low to 200; worse readings at 400 and 500 then set high to 400, and the next run starts
        // down from 300.
        const long back = pos - step * dir;
        if (dir < 0)
            low = std::min(back, bestPos);
        else
            high = std::max(back, bestPos);
        reverse(false);
    }
    io.moveTo(bestPos);
    return bestPos;
}

// The window is read only in mode 2. In a 640 x 480 frame mode 1 measures rows 190 to 290 and
// columns 270 to 370; mode 5 measures the whole frame and differs only in the search range.
void autoFocus(int mode, Rect window) {
    long low = 0, high = 0;
    afRange(low, high);
    const Rect frame = afBounds(gVDWorld);
    Rect measured = frame;
    if (mode == 2) {
        measured = window;
    } else if (mode == 1) {
        const short cv = short((frame.top + frame.bottom) / 2), ch = short((frame.left + frame.right) / 2);
        measured = Rect{short(cv - 50), short(ch - 50), short(cv + 50), short(ch + 50)};
    }
    FocusSearch io;
    io.moveTo = [](long height) { moveUpDownCam2(height, 0); };
    io.measure = [&] { return getNoiseLevel_100(gVDWorld, measured); };
    runFocusSearch(io, getCurrentMovePointZ(), low, high, mode);
    doSGIdleIdle();
}

void autoFocus(int, Rect, Point, WindowRef, GrafPtr) {}

long autoFocus(int, Rect, Point, WindowRef, GrafPtr, Point) {
    return 0;
}

long autoFocus(int, Rect, Point, WindowRef, GrafPtr, Point, int, long) {
    return 0;
}

long autoFocus(int, Rect, Point, WindowRef, GrafPtr, Point, int, long, long*) {
    return 0;
}

// Measures the cells, picks one in a scan and then shifts it by up to a quarter of a cell towards
// a lower level. The marked copy is optional: when it cannot be made, the target is still chosen
// and only the picture file is left out.
Rect getFocusTarget(int tag) {
    const Rect frame = afBounds(gVDWorld);
    const FocusGrid g = focusGridOf(frame);
    std::printf("warea:%d,%d,%d,%d\n", frame.top, frame.bottom, frame.left, frame.right);
    std::printf("finsetX:%d\n", g.ih);
    std::printf("finsetY:%d\n", g.iv);
    // levels holds ten columns, and n is about three times the width over the height, so a very
    // wide frame would index past it without this cap.
    const int n = std::min(g.n, kMaxFocusColumns);

    GWorldPtr copy = nullptr;
    if (gVDWorld != nullptr && NewGWorld(&copy, 32, &frame, nullptr, nullptr, 0) == noErr && copy != nullptr)
        CopyGWorld(gVDWorld, copy);
    // The marks go into the copy; the caller's world comes back before the copy is written out.
    std::optional<q7n::qd::SavedGWorld> drawing(std::in_place, copy);

    float levels[kMaxFocusColumns][10];
    for (auto& column : levels)
        for (float& v : column) v = kUnmeasured;
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < n; ++c) {
            if (FocusGrid::isCorner(r, c, n)) continue;
            const Rect cell = g.cell(r, c);
            float second = 0;
            const float l = gVDWorld ? getNoiseLevel_100(gVDWorld, cell, &second) : 0.0f;
            if (copy) {
                afDrawValue(cell.left, cell.top, l, red);
                afDrawValue(cell.left, short(cell.top - 36), second, blue);
            }
            std::printf("R:%d,%d,%d,%d,P:%f(%f)\n", cell.top, cell.left, cell.bottom, cell.right, double(l),
                        double(second));
            levels[c][r] = l;
        }

    // The selection, exactly in scan order: not a minimum search, as the running value rises to
    // any level above the starting one.
    int winR = 0, winC = 1;
    // With n = 4 and levels 5, 7 and 6 in the first three measured cells, j runs 5, 7, 6 and cell
    // (1, 0) leads, although 5 was lower.
    const float start = n > 1 ? levels[1][0] : 0.0f;
    float j = start;
    int measuredCells = 0, zeroCells = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < n; ++c) {
            if (FocusGrid::isCorner(r, c, n)) continue;
            ++measuredCells;
            float l = levels[c][r];
            // Favours the inner cells of the middle row: a level of 6 there competes as 4.8.
            if (r == 1 && c >= 1 && c <= n - 2) l *= 0.8f;
            if (j > l) {
                winR = r;
                winC = c;
            }
            j = l > start ? l : std::min(j, l);
            if (l == 0) ++zeroCells;
        }
    Rect target = g.cell(winR, winC);
    // Levels that are all zero give nothing to choose by, so the middle cell is taken and not
    // refined.
    if (measuredCells > 0 && zeroCells == measuredCells) {
        winR = 1;
        winC = n / 2;
        target = g.cell(winR, winC);
    } else if (gVDWorld != nullptr) {
        // For s = 144 reach is 36 and step is 7, so the offsets run -36, -29 and on to 34 each
        // way, at most 121 windows. A shift is taken only if its level falls below j as the scan
        // left it.
        const int reach = int(float(g.s) * 0.25f);
        const int step = int(float(g.s) * 0.25f / 5);
        // Cells too small for a step are not refined.
        short bestDh = 0, bestDv = 0;
        for (int dv = -reach; step > 0 && dv < reach; dv += step)
            for (int dh = -reach; dh < reach; dh += step) {
                Rect moved = target;
                OffsetRect(&moved, short(dh), short(dv));
                if (!afInside(moved, frame)) continue;
                const float l = getNoiseLevel_100(gVDWorld, moved);
                if (l < j) {
                    j = l;
                    bestDh = short(dh);
                    bestDv = short(dv);
                }
            }
        OffsetRect(&target, bestDh, bestDv);
    }
    std::printf("winner:%d,%d\n", winC, winR);
    InsetRect(&target, 3, 3);
    if (copy) {
        const RGBColor cyan{0, 0xFFFF, 0xFFFF};
        RGBForeColor(&cyan);
        PenSize(10, 10);
        FrameRect(&target);
        PenSize(1, 1);
        drawing.reset();
        char name[64];
        std::snprintf(name, sizeof name, "mytarget%d.tiff", tag);
        const std::filesystem::path folder = q7n::folders::path(q7n::folders::Folder::Documents);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        GWorldToTiffFile(copy, (folder / name).string().c_str());
        DisposeGWorld(copy);
    } else {
        drawing.reset();
    }
    return target;
}

// Repeats the measurements and figures of getFocusTarget and outlines the cells, but chooses no
// target and writes no file.
void focusTest() {
    if (gVDWorld == nullptr) return;
    const Rect frame = afBounds(gVDWorld);
    const FocusGrid g = focusGridOf(frame);
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 32, &frame, nullptr, nullptr, 0) != noErr || copy == nullptr) return;
    CopyGWorld(gVDWorld, copy);
    const q7n::qd::SavedGWorld saved(copy);
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    const int n = std::min(g.n, kMaxFocusColumns);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < n; ++c) {
            if (FocusGrid::isCorner(r, c, n)) continue;
            const Rect cell = g.cell(r, c);
            float second = 0;
            const float l = getNoiseLevel_100(gVDWorld, cell, &second);
            RGBForeColor(&red);
            FrameRect(&cell);
            afDrawValue(cell.left, cell.top, l, red);
            afDrawValue(cell.left, short(cell.top - 36), second, blue);
        }
    DisposeGWorld(copy);
}

// A missing file, a missing key and a value that is not an integer all give 0, the same as a
// stored 0.
long getAfMode() {
    const auto file =
        q7n::folders::path(q7n::folders::Folder::ApplicationSupport) / "velkora_AOI" / "af.plist";
    const std::optional<q7n::plist::Value> v = q7n::plist::readFile(file);
    if (!v) return 0;
    const q7n::plist::Value* mode = v->find("afmode");
    if (mode == nullptr || !mode->isInteger()) return 0;
    return long(*mode->number());
}

// The remembered pair starts as (0, 0) and null, so a first call with those values already counts
// as a repeat.
long AFOperation(LongPoint movePoint, WindowRef window, GrafPtr) {
    if (movePoint.h == gHS_ZbeforMovePoint.h && movePoint.v == gHS_ZbeforMovePoint.v &&
        window == gHS_ZbeforWindow)
        return 0;
    gHS_ZbeforMovePoint = movePoint;
    gHS_ZbeforWindow = window;
    return 0;
}

// Both types get the kind, the subtype and zeroed heights; only type 0 also gets a new rectangle
// and picture.
void initFocusStampType(OBJ** obj, int type) {
    if (obj == nullptr) return;
    (**obj).kind = kKindZFocus;
    q7n::obj::set<SInt16>(obj, kObjZFocusSubType, SInt16(type));
    q7n::obj::set<SInt16>(obj, kObjZFocusHeight, 0);
    q7n::obj::set<SInt16>(obj, kObjZFocusUpper, 0);
    q7n::obj::set<SInt16>(obj, kObjZFocusLower, 0);
    if (type != 0) return;
    (**obj).flags |= kObjFlagZoomed;
    const Rect old = (**obj).rect;
    // Keeps the stamp on its old centre: a side from 100 to 200 has centre 150 and becomes 121 to
    // 180.
    const short ch = short((old.left + old.right) / 2), cv = short((old.top + old.bottom) / 2);
    Rect square{0, 0, 59, 59};
    OffsetRect(&square, short(ch - 29), short(cv - 29));
    (**obj).rect = square;
    disposePicHandle(obj);
    const Rect local{0, 0, 59, 59};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &local, nullptr, nullptr, 0) == noErr && world != nullptr) {
        {
            // The inner scope brings the caller's port back before the world is made into a
            // picture and disposed.
            const q7n::qd::SavedGWorld saved(world);
            const RGBColor grey{UInt16(0.3 * 65535), UInt16(0.3 * 65535), UInt16(0.3 * 65535)};
            RGBForeColor(&grey);
            PaintRect(&local);
        }
        if (PicHandle picture = GWorld2PicHandle(world, &local)) addPic(obj, picture);
        DisposeGWorld(world);
    }
    (**obj).flags &= ~UInt32(kObjFlagStampPicLocked);
}
