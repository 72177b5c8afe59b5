// Frame joining. Every capture is the field capture's move and grab into the live frame
// world; the joined world is painted black first so that parts no frame covers stay black.
#include "checks/matching/joint_tv.h"

#include <cstdlib>

#include "camera/digital_zoom.h"
#include "camera/field_capture.h"
#include "camera/live_hooks.h"
#include "checks/matching/code39.h"
#include "checks/matching/find_pic.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::matching {

SInt32 jointResolution() {
    const SInt32 r = prefs::read<SInt32>(kPrefResolution);
    return r == 0 ? 200 : r;
}

namespace {

Rect liveRect() {
    return ::tvRect;
}

// The joined world's bounds: tvRect grown by |nx| frames to the right (left when negative) and
// |ny| frames down (up when negative).
Rect joinedBounds(const Rect& tv, short nx, short ny) {
    const short w = short(tv.right - tv.left), h = short(tv.bottom - tv.top);
    Rect b = tv;
    if (nx >= 0)
        b.right = short(b.right + nx * w);
    else
        b.left = short(b.left + nx * w);
    if (ny >= 0)
        b.bottom = short(b.bottom + ny * h);
    else
        b.top = short(b.top + ny * h);
    return b;
}

// A new 16-bit world painted black, or none.
GWorldPtr newJoinedWorld(const Rect& bounds) {
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0) != 0 || !world) return nullptr;
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    ForeColor(blackColor);
    PaintRect(&bounds);
    return world;
}

bool capture(LongPoint at) {
    return camera::moveAndCaptre(nullptr, gVDWorld, at, false) != 0;
}

bool breakPending() {
    return machine::runPort().inspectBreak() != 0;
}

// The live frame's tvRect copied into dst of the joined world.
void pasteFrame(GWorldPtr joined, const Rect& tv, const Rect& dst) {
    if (!gVDWorld) return;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gVDWorld)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(joined)), &tv, &dst, srcCopy, nullptr);
}

Rect moved(Rect r, long dh, long dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

Rect inset(Rect r, short d) {
    InsetRect(&r, d, d);
    return r;
}

// The stage row step of the measuring join (stage units).
long myConfigRowStep() {
    return myConfig[2];
}

// The offset of a new frame (just captured into the live frame) from the start frame, measured
// by finding the start frame's right quarter (horizontal) or bottom quarter in the new frame's
// overlapping strip; 0 when nothing usable was found. The frame's offset is where the quarter
// lies in the joined world less where it was found in the new frame.
long measureOffset(FindPic& finder, GWorldPtr joined, const Rect& tv, long overlap, bool horizontal) {
    if (!gVDWorld) return 0;
    const long w = tv.right - tv.left, h = tv.bottom - tv.top;
    const long overlapPixels = q7n::camera::realToPixel(overlap);
    Rect pattern = tv, strip = tv;
    if (horizontal) {
        pattern.left = short(tv.left + 3 * (w / 4));
        strip.right = short(tv.left + overlapPixels);
    } else {
        pattern.top = short(tv.top + 3 * (h / 4));
        strip.bottom = short(tv.top + overlapPixels);
    }
    pattern = inset(pattern, 1);
    strip = inset(strip, 5);
    if (EmptyRect(&pattern) || EmptyRect(&strip)) return 0;
    finder.SetReso(8);
    finder.NewFindPic(gVDWorld, joined, strip, pattern, 2, 1);
    Rect found{};
    if (finder.Find(&found) < 0) return 0;
    return horizontal ? pattern.left - found.left : pattern.top - found.top;
}

} // namespace
} // namespace q7n::matching

using namespace q7n::matching;

GWorldPtr JointTVScreen(LongPoint centre, short nx, short ny, short adjust) {
    const Rect tv = liveRect();
    const long w = tv.right - tv.left, h = tv.bottom - tv.top;
    if (w <= 0 || h <= 0) return nullptr;
    GWorldPtr joined = newJoinedWorld(joinedBounds(tv, nx, ny));
    if (!joined) return nullptr;

    const int sx = nx < 0 ? -1 : 1, sy = ny < 0 ? -1 : 1;
    const double divisor = double(jointResolution()) + adjust;
    if (divisor <= 0) {
        DisposeGWorld(joined);
        return nullptr;
    }
    const long stepX = long(double(w) * 1000.0 / divisor);
    const long stepY = long(double(h) * 1000.0 / divisor);

    for (int j = 0;; j += sy) {
        Rect dst = moved(tv, 0, j * h);
        for (int i = 0;; i += sx) {
            if (i != 0) dst = moved(dst, sx * w, 0);
            const LongPoint at{SInt32(centre.h - i * stepX), SInt32(centre.v - j * stepY)};
            if (!capture(at) || breakPending()) {
                DisposeGWorld(joined);
                return nullptr;
            }
            pasteFrame(joined, tv, dst);
            if (i == nx) break;
        }
        if (j == ny) break;
    }

    // Back at the centre, so that the live frame again shows the start field.
    if (!capture(centre)) {
        DisposeGWorld(joined);
        return nullptr;
    }
    setRealPos(centre);
    if (breakPending()) {
        DisposeGWorld(joined);
        return nullptr;
    }
    return joined;
}

GWorldPtr JointTVScreenAuto(short nx, short ny) {
    const Rect tv = liveRect();
    const long w = tv.right - tv.left, h = tv.bottom - tv.top;
    if (w <= 0 || h <= 0) return nullptr;
    GWorldPtr joined = newJoinedWorld(joinedBounds(tv, nx, ny));
    if (!joined) return nullptr;

    const LongPoint start = getRealPos();
    const SInt32 res = jointResolution();
    const long viewW = 320000 / res, viewH = 240000 / res;
    const long stepX =
        q7n::model::pixelToRealZoom(long(w * q7n::prefs::read<SInt32>(kPrefScanStepPercentX) / 100), 0);
    const long stepYp =
        q7n::model::pixelToRealZoom(long(h * q7n::prefs::read<SInt32>(kPrefScanStepPercentY) / 100), 0);
    const long ovX = (viewW - stepX) / 2, ovY = (viewH - stepYp) / 2;
    const long rowStep = myConfigRowStep();
    // The overlap strips are laid out for frames to the right and below; toward the left or up
    // the frames join at the full frame step.
    const bool measureX = nx > 0, measureY = ny > 0;
    const int sx = nx < 0 ? -1 : 1, sy = ny < 0 ? -1 : 1;

    FindPic finder;
    long dx = 0, dy = 0;
    Rect rowFirst = tv;
    bool failed = false;
    for (int j = 0; !failed; j += sy) {
        LongPoint at{start.h, SInt32(start.v - j * rowStep)};
        Rect dst = tv;
        for (int i = 0; !failed; i += sx) {
            if (!capture(at) || breakPending()) {
                failed = true;
                break;
            }
            if (i == 0) {
                if (j != 0 && dy == 0 && measureY) dy = measureOffset(finder, joined, tv, ovY, false);
                rowFirst = moved(tv, 0, j * (dy != 0 ? dy : h));
                dst = rowFirst;
            } else {
                if (dx == 0 && measureX) dx = measureOffset(finder, joined, tv, ovX, true);
                dst = moved(dst, sx * (dx != 0 ? dx : w), 0);
            }
            pasteFrame(joined, tv, dst);
            if (i == nx) break;
            at.h = SInt32(at.h - sx * stepX);
        }
        if (j == ny) break;
    }
    if (!capture(start) || failed) {
        DisposeGWorld(joined);
        return nullptr;
    }
    return joined;
}

Boolean UpDateJointAdjust() {
    namespace prefs = q7n::prefs;
    const SInt32 res = prefs::read<SInt32>(kPrefResolution);
    const SInt32 d = prefs::read<SInt32>(kPrefJointBaseResolution) - res;
    if (d == 0) return false;
    prefs::write<SInt32>(kPrefJointAdjustX, prefs::read<SInt32>(kPrefJointAdjustX) + d);
    prefs::write<SInt32>(kPrefJointAdjustY, prefs::read<SInt32>(kPrefJointAdjustY) + d);
    prefs::write<SInt32>(kPrefJointBaseResolution, res);
    return true;
}

void initJointTVParam() {
    namespace prefs = q7n::prefs;
    prefs::write<SInt32>(kPrefJointAdjustX, 0);
    prefs::write<SInt32>(kPrefJointAdjustY, 0);
    prefs::write<SInt32>(kPrefJointBaseResolution, prefs::read<SInt32>(kPrefResolution));
    prefs::write<SInt32>(kPrefJointReserved, 0);
}

void q7n::matching::registerJointAndBarcodeDefaults() {
    auto& settings = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
    settings.initJointTVParam = [] { initJointTVParam(); };
    settings.initBarCodeParam = [] { InitBarCodeParam(); };
}
