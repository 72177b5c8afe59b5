/*
 * Shifts a frame until a narrow strip through its middle best matches the same strip of a
 * reference picture. Two passes, one per axis, move the caller's frame in place; the second starts
 * where the first left it, so their order can change the result. The frame's shape picks that
 * order, and the caller is not told whether a match was found.
 */
#include "inspection/strip_search.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "imaging/numeric/image_difference.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection {
namespace {

Rect stripBoundsOf(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

bool stripInside(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// One pass along an axis. Horizontal: horizontal offsets, the strip runs across the frame's
// width through its vertical middle; vertical: the other way round.
void stripPass(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect& refRect, long range,
               long halfWidth, bool horizontal) {
    const long across = horizontal ? refRect.bottom - refRect.top : refRect.right - refRect.left;
    // The lower limit of 1 keeps the strip two pixels thick even for a half width of 0; a half
    // width of 8 on a reference 10 across is cut to 5.
    const long a = std::max(1L, std::min(halfWidth, across / 2));
    Rect refStrip = refRect;
    Rect frameStrip = *frame;
    if (horizontal) {
        const long rm = (refRect.top + refRect.bottom) / 2, fm = (frame->top + frame->bottom) / 2;
        refStrip.top = short(rm - a), refStrip.bottom = short(rm + a);
        frameStrip.top = short(fm - a), frameStrip.bottom = short(fm + a);
    } else {
        const long rm = (refRect.left + refRect.right) / 2, fm = (frame->left + frame->right) / 2;
        refStrip.left = short(rm - a), refStrip.right = short(rm + a);
        frameStrip.left = short(fm - a), frameStrip.right = short(fm + a);
    }
    const Rect wb = stripBoundsOf(world);
    // These limits keep the whole frame in the world: left 20, right 60, world 0 to 100 and range
    // 30 give -20 to 30. If the frame cannot fit, lo exceeds hi and it stays put.
    const long lo = std::max(-range, long(horizontal ? wb.left - frame->left : wb.top - frame->top));
    const long hi = std::min(range, long(horizontal ? wb.right - frame->right : wb.bottom - frame->bottom));
    if (!stripInside(refStrip, stripBoundsOf(reference))) return;
    PixMapHandle refPm = GetGWorldPixMap(reference), worldPm = GetGWorldPixMap(world);
    // The compared area is the reference strip's size placed at the shifted frame strip; a place
    // that would read outside the searched world is never a candidate.
    const short sw = short(refStrip.right - refStrip.left), sh = short(refStrip.bottom - refStrip.top);
    long best = 0;
    long bestScore = std::numeric_limits<long>::max();
    for (long d = lo; d <= hi; ++d) {
        Rect place = frameStrip;
        if (horizontal)
            place.left = short(place.left + d);
        else
            place.top = short(place.top + d);
        place.right = short(place.left + sw), place.bottom = short(place.top + sh);
        if (!stripInside(place, wb)) continue;
        // A pixel of shift costs 10, so 500 at no shift beats 480 at a shift of 3, which scores
        // 510.
        const long score = SubBits2(refPm, worldPm, &refStrip, &place) + 10 * std::labs(d);
        // On a tie the earlier, lower d stays: equal scores at -2 and 2 give -2.
        if (score < bestScore) bestScore = score, best = d;
    }
    if (horizontal)
        OffsetRect(frame, short(best), 0);
    else
        OffsetRect(frame, 0, short(best));
}

} // namespace

void doFindObjV(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth) {
    if (!world || !reference || !frame || !refRect) return;
    stripPass(world, reference, frame, *refRect, range, halfWidth, true);
    stripPass(world, reference, frame, *refRect, range, halfWidth, false);
}

void doFindObjH(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth) {
    if (!world || !reference || !frame || !refRect) return;
    stripPass(world, reference, frame, *refRect, range, halfWidth, false);
    stripPass(world, reference, frame, *refRect, range, halfWidth, true);
}

void doFindObj(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
               long halfWidth, Boolean) {
    if (!frame) return;
    // The frame is checked above because its shape is read before either callee tests its
    // pointers. A square frame takes doFindObjH, so vertical offsets are searched first.
    if (frame->right - frame->left < frame->bottom - frame->top)
        doFindObjV(world, reference, frame, refRect, range, halfWidth);
    else
        doFindObjH(world, reference, frame, refRect, range, halfWidth);
}

} // namespace q7n::inspection
