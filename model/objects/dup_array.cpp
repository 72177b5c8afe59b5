// Arrays of copies and their preview.
#include "model/objects/dup_array.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::dup_array_local {
namespace {

constexpr std::size_t kPrefFovX = 1338; // syscon2[163]: x field of view, percent
constexpr std::size_t kPrefFovY = 1342; // syscon2[164]

bool arrayedKind(SInt16 kind) {
    return (kind >= 0 && kind < 32) || kind == kKindLEDPackage;
}

Rect unionOf(const Rect& a, const Rect& b) {
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}

Rect moved(Rect r, long dh, long dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

// The camera frame the copies must stay in: tvRect scaled by the field-of-view percentages about
// its own centre.
Rect allowedFrame(const Rect& tv) {
    // With tvRect 0 to 640 across and 90 percent, the width becomes 576 and the frame runs from 32
    // to 608.
    const double px = q7n::prefs::read<SInt32>(kPrefFovX), py = q7n::prefs::read<SInt32>(kPrefFovY);
    long right = long((tv.right - tv.left) * px / 100.0), bottom = long((tv.bottom - tv.top) * py / 100.0);
    const long ch = (tv.left + tv.right) / 2 - right / 2, cv = (tv.top + tv.bottom) / 2 - bottom / 2;
    return Rect{short(cv), short(ch), short(cv + bottom), short(ch + right)};
}

// One axis of fitting: lo/hi the candidate's edges, ulo/uhi the area's.
bool fitAxis(long lo, long hi, long ulo, long uhi, long* d, long* m, long* step, int* wrap,
             const std::function<long(long)>& toBoard) {
    // Moves the candidate back by whole steps. An overhang of 1000 board units with step 400 gives
    // q = 1000 / 400 + 1 = 3, a shift of 1200; the + 1 makes the shift exceed the overhang. d and
    // m take the same shift, so the place in the view and the move position stay in line.
    long s = *step;
    bool stuck = false;
    if (lo < ulo) {
        // From the second correction on, the step is halved first, so a copy thrown past the
        // opposite edge comes back by less instead of swinging between the two for ever.
        if (*wrap != 0) s /= 2;
        // A step halved down to 0 can move nothing more; q is then 0, which also avoids dividing
        // by it.
        if (s == 0) stuck = true;
        const long q = s != 0 ? toBoard(ulo - lo) / s + 1 : 0;
        *d += q * s;
        *m += q * s;
        *wrap = -1;
    }
    if (hi > uhi) {
        if (*wrap != 0) s /= 2;
        if (s == 0) stuck = true;
        const long q = s != 0 ? toBoard(hi - uhi) / s + 1 : 0;
        *d -= q * s;
        *m -= q * s;
        *wrap = 1;
    }
    *step = s;
    return !stuck;
}

} // namespace
} // namespace q7n::dup_array_local

namespace dal = q7n::dup_array_local;

// One round of fitting: it tests the place as it stands and, if that fails, corrects p without
// testing again. The caller therefore has to call again after Moved until another answer comes.
ArrayFit fitArrayCopy(ArrayPlace* p, const Rect& a, const Rect& u, const Rect& f0,
                      const std::function<long(long)>& toPixel, const std::function<long(long)>& toBoard) {
    const Rect r = dal::moved(a, toPixel(p->dx), toPixel(p->dy));
    if (RectInRect(&r, &u)) return ArrayFit::Accepted;
    if ((p->wx != 0 || p->wy != 0) && RectInRect(&r, &f0)) return ArrayFit::Accepted;
    // Both axes are worked out before the answers are combined, so && cannot skip the correction
    // of y.
    const bool x = dal::fitAxis(r.left, r.right, u.left, u.right, &p->dx, &p->mx, &p->sx, &p->wx, toBoard);
    const bool y = dal::fitAxis(r.top, r.bottom, u.top, u.bottom, &p->dy, &p->my, &p->sy, &p->wy, toBoard);
    return x && y ? ArrayFit::Moved : ArrayFit::NeverFits;
}

long dupArrayObjSub(long n, double pitchX, double pitchY, const Rect* stop, UInt8 withPictures) {
    auto& hooks = q7n::model::dupHooks();
    // A local copy of the selection, so the duplicates appended during the loops are not arrayed
    // in their turn.
    const std::vector<OBJ**> selected = hooks.selection();
    if (selected.empty()) return 0;
    const Rect f0 = dal::allowedFrame(::tvRect);
    clearUndo(nullptr);
    hooks.progressCursor(true);
    const short block = hooks.nowScreenBlockNo();
    AutoIncrementGroupSubNum(nullptr);
    const short c = GetGroupSubNum();

    // The selected instances get sub-numbers n apart, so that copy k of each is its own instance.
    {
        // With c = 10, n = 3 and instances 1 and 2 of a group, the originals become 11 and 2 + 13
        // = 15, leaving 12 to 14 and 16 to 18 for their copies. Only neighbours in the selection
        // are compared, so the members of an instance have to follow each other there.
        bool first = true;
        long value = c;
        SInt16 prevNo = 0, prevSub = 0;
        for (OBJ** o : selected) {
            if ((**o).groupNo == 0) continue;
            const SInt16 no = (**o).groupNo, sub = (**o).groupSubNo;
            if (first) {
                first = false;
                prevNo = no;
                prevSub = sub;
            } else if (no != prevNo || sub != prevSub) {
                value += n;
                prevNo = no;
                prevSub = sub;
            }
            (**o).groupSubNo = SInt16(sub + value);
        }
    }

    const bool zoomView = (gWorld != gVDWorld);
    long skipped = 0;
    bool stopped = false;
    for (OBJ** o : selected) {
        if (stopped) break;
        if (!dal::arrayedKind((**o).kind)) continue;
        // The zoomed conversion is used only if the view is zoomed and the object itself is of the
        // zoomed scale.
        const UInt8 zoomBit = zoomView && ((**o).flags & kObjFlagZoomed) ? 1 : 0;
        auto toPixel = [&](long b) { return q7n::model::realToPixelZoom(b, zoomBit); };
        auto toBoard = [&](long p) { return q7n::model::pixelToRealZoom(p, zoomBit); };
        Rect f = f0;
        if (zoomBit) {
            const short cx = short((f.left + f.right) / 2), cy = short((f.top + f.bottom) / 2);
            // Doubles the frame about its centre for the zoomed scale: 0 to 480 has centre 240 and
            // becomes -240 to 720.
            f = Rect{short(f.top + cy - f.bottom), short(f.left + cx - f.right), short(f.bottom - f.top + cy),
                     short(f.right - f.left + cx)};
        }
        // A group member is fitted by the group's rectangle, while the resulting shift is later
        // applied to its own.
        const Rect a = (**o).groupNo != 0 ? GetGroupObjRect(o) : (**o).rect;
        // Including the original's rectangle lets an object that already reaches outside the frame
        // be copied; the area is then never smaller than the copy.
        const Rect u = dal::unionOf(a, f);
        long counter = 1;
        for (long k = 1; k <= n && !stopped; ++k) {
            ArrayPlace p;
            // Each offset is taken from the original, so truncation does not add up: pitch 0.125
            // gives 37 board units at k = 3, where adding 12 three times would give 36.
            p.dx = long(std::trunc(100.0 * pitchX * double(k)));
            p.dy = long(std::trunc(100.0 * pitchY * double(k)));
            // The move position starts at the original's and changes only through wraps; the pitch
            // goes into dx and dy alone.
            p.mx = (**o).moveX;
            p.my = (**o).moveY;
            // The first step is the whole frame in board units, so the first correction moves by
            // full frames.
            p.sx = toBoard(f.right - f.left);
            p.sy = toBoard(f.bottom - f.top);
            ArrayFit fit = ArrayFit::Moved;
            // A copy that can never fit would otherwise wrap for ever.
            for (int round = 0; round < kArrayFitRounds && fit == ArrayFit::Moved; ++round) {
                // Asked in each round, so the user can also break off in the middle of a fit.
                // Copies already made are kept.
                if (q7n::model::plainDupStopRequested(stop)) {
                    q7n::model::plainDupStopAlert("User stoped");
                    stopped = true;
                    break;
                }
                fit = fitArrayCopy(&p, a, u, f0, toPixel, toBoard);
            }
            if (stopped) break;
            // Using up the rounds leaves Moved, which is skipped just like NeverFits; the next k
            // is still tried.
            if (fit != ArrayFit::Accepted) {
                ++skipped;
                continue;
            }
            OBJ** copy = dupObj(o, LongPoint{SInt32(p.mx), SInt32(p.my)}, 1, 0, 0);
            // A failed duplication ends the whole array, not just this copy.
            if (!copy) {
                stopped = true;
                break;
            }
            // The counter rises only for copies really made, so skipped places leave no gap in it.
            hooks.appendDuplicateLM(o, copy, counter++);
            hooks.autoSymbol(copy);
            // The mask, the polygon and rect2 are carried from the copy's old rectangle to the new
            // one, so the old one is kept here and rect is replaced only after them.
            const Rect old = (**copy).rect;
            const Rect cr = dal::moved((**o).rect, toPixel(p.dx), toPixel(p.dy));
            if (RgnHandle mask = q7n::obj::maskRgn(copy)) MapRgn(mask, &old, &cr);
            if (PolyHandle poly = q7n::obj::poly(copy)) myMapPoly(poly, &old, &cr);
            if ((**copy).rollRectFlag)
                OffsetRect(&(**copy).rect2, short(cr.left - old.left), short(cr.top - old.top));
            (**copy).rect = cr;
            (**copy).blockNo = block;
            // Uses k and not the counter, so the k-th copies of an instance's members share a
            // sub-number even if one of them had a copy skipped.
            if ((**o).groupNo != 0) (**copy).groupSubNo = SInt16((**o).groupSubNo + k);
            if (!withPictures && !((**copy).flags & kObjFlagStampPicLocked)) disposePicHandle(copy);
        }
    }

    // These closing steps also run after a stop, so the copies made until then are numbered and
    // arranged as well.
    hooks.renumberDuplicateLM();
    hooks.progressCursor(false);
    const short groups = hooks.arrangeBlock();
    SetGroupSubNum(short(groups + 1));
    if (skipped > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%ld copies never fitted the camera frame and were skipped.",
                      skipped);
        q7n::model::plainDupStopAlert(text);
    }
    return 1;
}

short dupArrayPreview(long n, double pitchX, double pitchY, WindowPtr window) {
    // With both pitches 0 every frame would lie on its original, so nothing is drawn.
    if (n == 0 || (pitchX == 0.0 && pitchY == 0.0)) return 0;
    auto& hooks = q7n::model::dupHooks();
    const std::vector<OBJ**> selected = hooks.selection();
    if (selected.empty()) return 0;
    const bool zoomView = (gWorld != gVDWorld);
    for (OBJ** o : selected) {
        const SInt16 kind = (**o).kind;
        if (kind < 0 || kind >= 32) continue;
        const UInt8 zoomBit = zoomView && ((**o).flags & kObjFlagZoomed) ? 1 : 0;
        for (long k = 1; k <= n; ++k) {
            const long dx = long(std::trunc(100.0 * pitchX * double(k)));
            const long dy = long(std::trunc(100.0 * pitchY * double(k)));
            // The plain pitch offset, without the wrapping of fitArrayCopy: a frame may appear
            // where the real copy would be moved back or skipped.
            Rect r = dal::moved((**o).rect, q7n::model::realToPixelZoom(dx, zoomBit),
                                q7n::model::realToPixelZoom(dy, zoomBit));
            if (zoomView) hooks.rectToViewRect(&r, o);
            hooks.previewFrame(window, o, r);
        }
    }
    return 1;
}
