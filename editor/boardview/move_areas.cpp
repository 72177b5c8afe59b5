/*
 * Computes a shared table of rectangles around the TV picture; it is a snapshot, so it must be
 * refilled after the picture or layout changes.
 */
#include "editor/boardview/move_areas.h"

#include "editor/boardview/board_coords.h"

Q7N_HOOK_BAG(q7n::boardview::MoveAreaHooks)

namespace q7n::boardview {

std::array<MoveArea, 8> walk{};

namespace {

// The width of a band and half the side of a corner square.
constexpr short kBand = 15;

} // namespace

void calcMoveButtonArea() {
    if (!moveAreaHooks().hasWalkArea()) {
        // The codes 130 to 137 are still written, while the empty rectangles replace any from an
        // earlier layout and contain no point.
        for (SInt16 i = 0; i < SInt16(walk.size()); ++i) walk[i] = MoveArea{SInt16(kMoveLeft + i), Rect{}};
        return;
    }
    const Rect tv = currentTvRect();
    const short t = tv.top, l = tv.left, b = tv.bottom, r = tv.right;
    const auto at = [](short top, short left, short bottom, short right) {
        return Rect{top, left, bottom, right};
    };
    // Squares and bands meet without overlapping while the picture is at least 30 pixels each way:
    // with l = 100 the top-left square spans 85 to 115 and the top band starts at 115.
    walk = {{
        {130, at(t + kBand, l - kBand, b - kBand, l)},
        {131, at(t + kBand, r, b - kBand, r + kBand)},
        {132, at(t - kBand, l + kBand, t, r - kBand)},
        {133, at(b, l + kBand, b + kBand, r - kBand)},
        {134, at(t - kBand, l - kBand, t + kBand, l + kBand)},
        {135, at(t - kBand, r - kBand, t + kBand, r + kBand)},
        {136, at(b - kBand, r - kBand, b + kBand, r + kBand)},
        {137, at(b - kBand, l - kBand, b + kBand, l + kBand)},
    }};
}

} // namespace q7n::boardview
